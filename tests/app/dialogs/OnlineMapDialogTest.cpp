// The form that asks for an online map's address and access key.

#include "dialogs/OnlineMapDialog.h"

#include "ui_OnlineMapDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

TEST(OnlineMapDialogForm, ShowsTheStreetTilesetAddressAndMasksTheKey) {
    OnlineMapDialog dialog;
    EXPECT_EQ(dialog.size(), QSize(400, 146));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Open an online map"));
    EXPECT_EQ(dialog.objectName(), QStringLiteral("OnlineMapDialog"));
    const Ui::OnlineMapDialog& form = dialog.Form();
    EXPECT_EQ(form.url_label->text(), QStringLiteral("URL"));
    EXPECT_EQ(form.api_key_label->text(), QStringLiteral("API key"));
    EXPECT_EQ(form.url->text(), QStringLiteral("https://api.mapbox.com/v4/mapbox.mapbox-streets-v8"));
    EXPECT_TRUE(form.api_key->text().isEmpty());
    // The key is shown as mask characters while text() still returns what was typed.
    EXPECT_EQ(form.api_key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.button_box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(form.button_box->orientation(), Qt::Horizontal);

    // click() runs the connected slots at once, so the result can be read without exec(). Cancel
    // comes second and has to replace the Accepted result left by OK.
    form.button_box->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    form.button_box->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(OnlineMapDialogForm, TheBaseAddressIsASetting) {
    // Stored before the dialog is built, since the address is expected in the field right after
    // construction. The fixed tileset path is appended to the base.
    QSettings().setValue("onlineMap/baseAddress", "http://127.0.0.1:8080/");
    OnlineMapDialog dialog;
    EXPECT_EQ(dialog.Form().url->text(), QStringLiteral("http://127.0.0.1:8080/v4/mapbox.mapbox-streets-v8"));
    // Settings outlast the test, and a leftover value would break the default address expected
    // above. EXPECT_EQ does not return on failure, so this line still runs.
    QSettings().remove("onlineMap/baseAddress");
}

} // namespace
