// Owned windows: created only with a TOwnerForm as owner, hidden while the owner is minimised and
// shown again when it is restored, closed and freed with the owner.

#include "virklink/mainwindow/TOwnerForm.h"

#include "tests/support/QtTestApp.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(OwnerForm, OwnedWindowsNeedAnOwnerFormAndFollowIt) {
    TestApp();
    QWidget plain;
    for (QWidget* owner : {static_cast<QWidget*>(nullptr), &plain}) {
        try {
            TOwnedForm refused(owner);
            ADD_FAILURE() << "an owned window was created without a TOwnerForm";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "Owner of TOwnedFrom must be TOwnerForm");
        }
    }

    auto* owner = new TOwnerForm;
    owner->show();
    QPointer<TOwnedForm> shown = new TOwnedForm(owner);
    QPointer<TOwnedForm> hidden = new TOwnedForm(owner);
    shown->show();
    EXPECT_EQ(owner->OwnedWindows(), (QList<TOwnedForm*>{shown, hidden}));
    EXPECT_TRUE(shown->isWindow());
    EXPECT_EQ(shown->parentWidget(), owner);

    // Minimised, the owner hides what was shown; restored, it shows only that again.
    owner->showMinimized();
    EXPECT_FALSE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    owner->showNormal();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());

    // A window that goes leaves the list; the owner's end frees the rest.
    delete hidden.data();
    EXPECT_EQ(owner->OwnedWindows(), (QList<TOwnedForm*>{shown}));
    delete owner;
    EXPECT_TRUE(shown.isNull());
}

} // namespace
