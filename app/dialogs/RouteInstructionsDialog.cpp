#include "dialogs/RouteInstructionsDialog.h"

#include <QPlainTextEdit>

namespace {

constexpr QSize KWindowSize(800, 400);
// Placed without a layout, so that a wider window shows more margin rather than longer lines.
constexpr QRect KTextArea(20, 20, 721, 361);

} // namespace

RouteInstructionsDialog::RouteInstructionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RouteInstructionsDialog"));
    resize(KWindowSize);
    setWindowTitle(QStringLiteral("Route Instructions"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setGeometry(KTextArea);
}

RouteInstructionsDialog::~RouteInstructionsDialog() = default;
