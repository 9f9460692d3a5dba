#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// Readable texts in GoogleTest's failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < texts.size(); ++i)
        *out << (i ? ", \"" : "\"") << texts[i].toStdString() << '"';
    *out << '}';
}

namespace ShellTesting {

// What a test saw of one modal window.
struct ModalRecord {
    std::string className;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the modal windows that open while a test runs, each new one by the
// next handler, through QApplication::activeModalWidget on a timer; a window
// shown again counts as new. Handlers must not block: they queue the closing
// click, so that a box the answer opens (an overwrite question) reaches the
// script too. A modal window met after the handlers ran out is recorded as
// unexpected and rejected, so no test hangs.
class ModalScript {
public:
    using Handler = std::function<void(QWidget&)>;

    explicit ModalScript(std::vector<Handler> handlers) : m_handlers(handlers.begin(), handlers.end()) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }

    // True when every handler has run.
    bool Finished() const { return m_handlers.empty(); }
    // Class names of modal windows that no handler was left for.
    const std::vector<std::string>& Unexpected() const { return m_unexpected; }

private:
    void Poll() {
        // A window is forgotten once it is hidden or gone, so that a dialog
        // shown again (one that reopens after an error box) meets the next handler.
        std::erase_if(m_seen, [](const QPointer<QWidget>& seen) { return !seen || !seen->isVisible(); });
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || Seen(modal))
            return;
        m_seen.emplace_back(modal);
        if (m_handlers.empty()) {
            m_unexpected.push_back(modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            else
                QMetaObject::invokeMethod(modal, "close", Qt::QueuedConnection);
            return;
        }
        Handler handler = std::move(m_handlers.front());
        m_handlers.pop_front();
        handler(*modal);
    }

    bool Seen(QWidget* modal) const {
        for (const auto& seen : m_seen) {
            if (seen == modal)
                return true;
        }
        return false;
    }

    QTimer m_timer;
    std::deque<Handler> m_handlers;
    std::vector<QPointer<QWidget>> m_seen;
    std::vector<std::string> m_unexpected;
};

inline ModalRecord Read(QWidget& modal) {
    ModalRecord record;
    record.className = modal.metaObject()->className();
    record.title = modal.windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        record.text = box->text();
        record.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            record.buttons.push_back(box->standardButton(button));
        if (box->defaultButton())
            record.defaultButton = box->standardButton(box->defaultButton());
    }
    return record;
}

// Reads a message box into the record and presses one of its buttons.
inline ModalScript::Handler ReadAndPress(ModalRecord& record, QMessageBox::StandardButton answer = QMessageBox::Ok) {
    return [&record, answer](QWidget& modal) {
        record = Read(modal);
        auto* box = qobject_cast<QMessageBox*>(&modal);
        QAbstractButton* button = box ? box->button(answer) : nullptr;
        if (button)
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(&modal, "close", Qt::QueuedConnection);
    };
}

// Chooses a file in a file dialog, after letting the test look at the dialog.
inline ModalScript::Handler ChooseFile(const QString& path, std::function<void(QFileDialog&)> inspect = {}) {
    return [path, inspect](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (!dialog) {
            QMetaObject::invokeMethod(&modal, "close", Qt::QueuedConnection);
            return;
        }
        if (inspect)
            inspect(*dialog);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}

// Rejects a dialog (Cancel).
inline ModalScript::Handler Cancel(ModalRecord* record = nullptr) {
    return [record](QWidget& modal) {
        if (record)
            *record = Read(modal);
        if (auto* dialog = qobject_cast<QDialog*>(&modal))
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(&modal, "close", Qt::QueuedConnection);
    };
}

} // namespace ShellTesting
