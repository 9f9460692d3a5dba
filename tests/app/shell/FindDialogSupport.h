#pragma once

#include "ModalScript.h"
#include "dialogs/FindDialog.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace ShellTesting {

// The names the find dialog lists, top to bottom.
inline QStringList ListTexts(const FindDialog& dialog) {
    QStringList texts;
    const auto* list = dialog.findChild<QListWidget*>("findList");
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// A find runs for half a second at most and then answers with what it has
// found so far: on a busy machine that can be nothing. The user types again
// then, and so do the tests, after this long.
inline constexpr int KRetypeMilliseconds = 4000;
// How long a test waits for a list to show what it looks for.
inline constexpr int KListMilliseconds = 60000;

// Types the text into the find dialog again, as the user does when the list
// stays empty.
inline void Retype(FindDialog& dialog, const QString& text) {
    dialog.FindText().clear();
    dialog.FindText().setText(text);
}

// Types the text into the find dialog and, once the list holds the name to
// pick (or anything, when no name is given), picks that row and accepts. A
// list that stays without it fails the test and cancels the dialog.
inline ModalScript::Handler FindAndAccept(const QString& text, const QString& pick = {}) {
    return [text, pick](QWidget& modal) {
        auto* dialog = qobject_cast<FindDialog*>(&modal);
        if (!dialog) {
            QMetaObject::invokeMethod(&modal, "close", Qt::QueuedConnection);
            return;
        }
        dialog->FindText().setText(text);
        auto* timer = new QTimer(dialog);
        QObject::connect(timer, &QTimer::timeout, dialog,
                         [dialog, timer, text, pick, deadline = QDeadlineTimer(KListMilliseconds),
                          retype = QDeadlineTimer(KRetypeMilliseconds)]() mutable {
                             const QStringList names = ListTexts(*dialog);
                             const bool ready = pick.isEmpty() ? !names.isEmpty() : names.contains(pick);
                             if (!ready && !deadline.hasExpired()) {
                                 if (retype.hasExpired()) {
                                     Retype(*dialog, text);
                                     retype.setRemainingTime(KRetypeMilliseconds);
                                 }
                                 return;
                             }
                             timer->deleteLater();
                             timer->stop();
                             if (!ready) {
                                 ADD_FAILURE() << "the find dialog never listed " << pick.toStdString() << " for "
                                               << text.toStdString();
                                 dialog->reject();
                                 return;
                             }
                             if (!pick.isEmpty())
                                 dialog->findChild<QListWidget*>("findList")->setCurrentRow(int(names.indexOf(pick)));
                             dialog->accept();
                         });
        timer->start(20);
    };
}

} // namespace ShellTesting
