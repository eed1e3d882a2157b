/*
 * Checks the default accelerator table at its edges and in its contents: ids 0 and 23 are the
 * first and last valid ones, and looking up 24 or -1 gives a null key.
 */
#include "app/shell/defaultacceleratorkeys.h"

#include <gtest/gtest.h>

namespace {

TEST(DefaultAcceleratorKeys, Bounds)
{
    // Fatal on failure, because the next line dereferences the pointer.
    ASSERT_NE(defaultAcceleratorKey(23), nullptr);
    EXPECT_EQ(*defaultAcceleratorKey(23), QKeySequence(Qt::CTRL + Qt::Key_F));
    EXPECT_EQ(*defaultAcceleratorKey(0), QKeySequence(QStringLiteral("Ctrl+Up")));
    EXPECT_EQ(defaultAcceleratorKey(24), nullptr);
    EXPECT_EQ(defaultAcceleratorKey(-1), nullptr);
    EXPECT_TRUE(defaultAcceleratorTitle(24).isEmpty());
}

TEST(DefaultAcceleratorKeys, ContactLettersPlainThenShifted)
{
    const char* letters = "QWERT";
    for (int i = 0; i < 5; ++i) {
        const QKeySequence plain = defaultAcceleratorKeys[7 + i];
        const QKeySequence shifted = defaultAcceleratorKeys[12 + i];
        ASSERT_EQ(plain.count(), 1);
        // Qt letter keys have their ASCII values, so the offset from 'Q' gives the key: for 'E',
        // Key_Q - 12 is Key_E.
        EXPECT_EQ(plain[0], Qt::Key_Q + (QChar(letters[i]).unicode() - 'Q')) << i;
        EXPECT_EQ(plain[0] & int(Qt::KeyboardModifierMask), 0);
        EXPECT_EQ(shifted[0], int(Qt::SHIFT) | plain[0]);
    }
}

TEST(DefaultAcceleratorKeys, EveryEntryIsOneCombination)
{
    for (int id = 0; id < kDefaultAcceleratorCount; ++id) {
        EXPECT_EQ(defaultAcceleratorKeys[id].count(), 1) << id;
        EXPECT_FALSE(defaultAcceleratorTitle(id).isEmpty()) << id;
    }
    EXPECT_EQ(defaultAcceleratorTitle(7), "Left foot contact/uncontact");
}

}  // namespace
