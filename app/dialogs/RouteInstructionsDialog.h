#pragma once

#include <QDialog>

class QPlainTextEdit;

// The "Route Instructions" window: the current route's instructions as text.
// It has no buttons (the title bar or Escape closes it), and the text keeps
// its size when the window is resized. The text may be edited; nothing is kept.
class RouteInstructionsDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the window with its empty text.
    explicit RouteInstructionsDialog(QWidget* parent);
    ~RouteInstructionsDialog() override;

    // The text widget, named "text", that the owner fills.
    QPlainTextEdit& Text() noexcept { return *m_text; }

private:
    // Owned by the dialog as its child.
    QPlainTextEdit* m_text = nullptr;
};
