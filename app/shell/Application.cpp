#include "shell/Application.h"

#include <algorithm>
#include <sys/resource.h>

#include <QCoreApplication>

uint64_t RaisedOpenFileLimit(uint64_t softLimit, uint64_t hardLimit) noexcept {
    uint64_t wanted = std::min(KWantedOpenFiles, hardLimit);
    return std::max(softLimit, wanted);
}

void RaiseOpenFileLimit() noexcept {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // RLIM_INFINITY is the largest rlim_t, so min and max treat it as unlimited.
    rlim_t raised = static_cast<rlim_t>(RaisedOpenFileLimit(limit.rlim_cur, limit.rlim_max));
    if (raised == limit.rlim_cur)
        return;
    limit.rlim_cur = raised;
    setrlimit(RLIMIT_NOFILE, &limit);
}

void SetApplicationAttributes() { QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true); }

void SetApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Zandrivel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("zandrivel.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Maps"));
}
