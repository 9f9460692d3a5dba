#pragma once

#include "ModalScript.h"

#include <optional>

#include <QColor>
#include <QColorDialog>
#include <QMetaObject>

namespace ShellTesting {

// Chooses the colour in the colour dialog, or cancels it (or any other modal)
// without one.
inline ModalScript::Handler ChooseInColorDialog(std::optional<QColor> choice) {
    return [choice](QWidget& modal) {
        auto* dialog = qobject_cast<QColorDialog*>(&modal);
        if (!dialog || !choice) {
            QMetaObject::invokeMethod(&modal, "reject", Qt::QueuedConnection);
            return;
        }
        dialog->setCurrentColor(*choice);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

} // namespace ShellTesting
