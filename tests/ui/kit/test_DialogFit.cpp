// A dialog whose body scrolls: on a screen with room it opens whole, as it asks, with nothing
// scrolled; on a screen too small it opens on the screen with its buttons in sight and only the body
// scrolling, never sideways.
#include "ui/kit/DialogFit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "tests/ui/UiTestUtil.h"

namespace
{

// A dialog whose body holds a text field, a block of that height (its width fixed) and a second text
// field, and whose OK button sits below the body.
class CBodyDialog : public QDialog
{
public:
    CBodyDialog(QWidget* parent, int bodyHeight) : QDialog(parent)
    {
        auto* main = new QVBoxLayout(this);
        body = new CDialogBody(this);
        auto* column = new QVBoxLayout(body->Content());
        column->setContentsMargins(0, 0, 0, 0);
        first = new QLineEdit(body->Content());
        block = new QWidget(body->Content());
        block->setMinimumSize(420, bodyHeight);
        last = new QLineEdit(body->Content());
        column->addWidget(first);
        column->addWidget(block);
        column->addWidget(last);
        main->addWidget(body);
        ok = new QPushButton(QStringLiteral("OK"), this);
        main->addWidget(ok);
        FitToScreenWhenShown(this);
    }
    CDialogBody* body;
    QLineEdit* first;
    QWidget* block;
    QLineEdit* last;
    QPushButton* ok;
};

} // namespace

TEST(DialogFit, TheBodyScrollsOnlyWhereTheScreenIsTooSmall)
{
    QWidget parent;
    const QRect screen = parent.screen()->availableGeometry();
    parent.setGeometry(screen);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const struct
    {
        int bodyHeight;
        bool scrolls;
    } cases[] = {
        {screen.height() / 3, false},
        // Taller than the two thirds of the screen a window gets by itself, yet it has room.
        {screen.height() * 4 / 5, false},
        {screen.height() * 3, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bodyHeight);
        CBodyDialog dialog(&parent, c.bodyHeight);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        uitest::ExpectOnTheScreen(dialog);
        EXPECT_EQ(dialog.body->verticalScrollBar()->isVisible(), c.scrolls);
        EXPECT_EQ(dialog.body->viewport()->height() < c.bodyHeight, c.scrolls);
        if (!c.scrolls)
        {
            EXPECT_EQ(dialog.size(), dialog.sizeHint());
        }
        // The whole width of the body in sight, beside the scroll bar where there is one.
        EXPECT_GE(dialog.body->viewport()->width(), dialog.block->minimumWidth());
        EXPECT_TRUE(dialog.ok->isVisible());
        // The focus goes to the body's controls, never to the area around them, and the body
        // scrolls to the one that takes it.
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(QApplication::focusWidget(), dialog.first);
        QTest::keyClick(dialog.first, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog.last);
        const QRect shown(dialog.last->mapTo(dialog.body->viewport(), QPoint(0, 0)), dialog.last->size());
        EXPECT_TRUE(dialog.body->viewport()->rect().contains(shown));
    }
}

// A body that widens after the dialog opened (a list filled) widens the dialog.
TEST(DialogFit, ABodyThatWidensWidensTheDialog)
{
    CBodyDialog dialog(nullptr, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.block->setMinimumWidth(dialog.width() + 200);
    EXPECT_TRUE(uitest::WaitUntil([&] { return dialog.body->viewport()->width() >= dialog.block->minimumWidth(); }))
        << dialog.body->viewport()->width();
}
