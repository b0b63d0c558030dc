// The two windows as the engineer sees them: program start, captions, frames, tab order, and
// captions that show in full.
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QTimer>

#include "korvel_fixture.h"

namespace {

const QString kNotice = "Korvel: станции AB DF1 для TraceMode 5 в файле DF1.cfg";

// The search goes down through the form's child objects, so it finds the editor even while it is
// hidden. A missing editor throws here, so callers can use the reference without a null check.
TForm2& EditorOf(TForm1& form) {
    auto* editor = form.findChild<TForm2*>();
    if (editor == nullptr) {
        throw std::runtime_error("no station editor");
    }
    return *editor;
}

// A missing control yields a text such as "<no Button1>", so the comparison fails with the name in
// its message instead of dereferencing null.
template <class Control>
QString TextOf(QWidget& window, const char* name) {
    const auto* control = window.findChild<Control*>(name);
    return control != nullptr ? control->text() : QString("<no %1>").arg(name);
}

// The widgets that Tab visits, in order, from `first` until the chain comes back to it.
QStringList TabChain(QWidget& window, QWidget* first) {
    QStringList names;
    QWidget* widget = first;
    // Qt keeps the focus chain as a ring, so the walk must test `first` before comparing against
    // it, hence the loop that checks at the end. `first` must not be null. The limit of 100 names
    // ends a walk through tab stops that does not lead back.
    do {
        // The ring also holds widgets that Tab skips, such as labels. isVisibleTo() asks whether
        // the widget would show if the window did, so a window that is still hidden can be checked
        // too. A widget with a focus proxy passes its focus on and is no stop of its own.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() &&
            widget->isVisibleTo(&window) && widget->focusProxy() == nullptr) {
            names.append(widget->objectName());
        }
        widget = widget->nextInFocusChain();
    } while (widget != first && names.size() < 100);
    return names;
}

TEST(ProgramStart, ShowsTheMainWindowAndEndsWhenItClosesWithoutAQuestion) {
    WorkFolder folder;
    ModalAnswers modals;
    // The last check compares the file with these same bytes: reading the list and closing the
    // window must leave it as it was.
    const Bytes file{0x01, 0x03, 0x01, 0x06, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x05, 0x01, 0x01};
    folder.Write("DF1.cfg", file);

    QString caption;
    // The placeholder makes the later isEmpty() check fail if the lambda never gets as far as
    // reading the list; an empty start value would let it pass.
    QStringList linesAtStart{"<not seen>"};
    QStringList linesAfterRead;
    bool editorHidden = false;
    // RunApplication returns only when the program ends, so the checks inside the running program
    // are queued beforehand and run from its event loop. The locals captured by reference outlive
    // that call.
    QTimer::singleShot(0, [&] {
        TForm1* form = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "Form1" && window->isVisible()) {
                form = qobject_cast<TForm1*>(window);
            }
        }
        // ADD_FAILURE does not stop anything, and the return leaves only the lambda. Without
        // quit() the event loop would keep running and the test would hang.
        if (form == nullptr) {
            ADD_FAILURE() << "no main window shown";
            QApplication::quit();
            return;
        }
        auto* list = form->findChild<QListWidget*>("PLCList");
        // Reads the list afresh at each call, once before and once after the click on Button5.
        const auto lines = [list] {
            QStringList texts;
            for (int row = 0; row < list->count(); ++row) {
                texts.append(list->item(row)->text());
            }
            return texts;
        };
        caption = form->windowTitle();
        linesAtStart = lines();
        editorHidden = !EditorOf(*form).isVisible();
        form->findChild<QPushButton*>("Button5")->click();
        linesAfterRead = lines();
        form->close();
    });
    // Qt allows one application object per process, so the program start is given the one that
    // already exists.
    EXPECT_EQ(RunApplication(*qobject_cast<QApplication*>(QCoreApplication::instance())), 0);

    EXPECT_EQ(QCoreApplication::applicationName(), "Korvel");
    EXPECT_EQ(caption, "Протокол AB DF1 для TraceMode 5");
    // "DF1.cfg" is not read at start.
    EXPECT_TRUE(linesAtStart.isEmpty());
    EXPECT_TRUE(editorHidden);
    EXPECT_EQ(linesAfterRead, QStringList{"PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC"});
    EXPECT_TRUE(modals.Unexpected().isEmpty()) << modals.Unexpected().join("; ").toStdString();
    EXPECT_EQ(folder.Read("DF1.cfg"), file);
}

using WindowsTest = KorvelTest;

TEST_F(WindowsTest, CaptionsShowTheFirstColumnOfTheTexts) {
    EXPECT_EQ(form->windowTitle(), "Протокол AB DF1 для TraceMode 5");
    EXPECT_EQ(TextOf<QLabel>(*form, "Label1"), "Параметры ПЛК:");
    EXPECT_EQ(TextOf<QPushButton>(*form, "Button1"), "Добавить...");
    EXPECT_EQ(TextOf<QPushButton>(*form, "Button2"), "Правка...");
    EXPECT_EQ(TextOf<QPushButton>(*form, "Button3"), "Удалить...");
    EXPECT_EQ(TextOf<QPushButton>(*form, "Button6"), "Очистить список");
    EXPECT_EQ(TextOf<QPushButton>(*form, "Button5"), "Прочитать список из файла");
    EXPECT_EQ(TextOf<QPushButton>(*form, "Button4"), "Сохранить список в файл");
    EXPECT_EQ(form->findChild<QStatusBar*>("StatusBar1")->currentMessage(), kNotice);

    // Both windows have a "Label1" with different texts, so the search for the editor's labels
    // must start at the editor.
    TForm2& editor = EditorOf(*form);
    const std::pair<const char*, QString> labels[] = {
        {"Label0", "ПЛК ID"},         {"Label1", "Номер COM-порта"},
        {"Label2", "Скорость порта"}, {"Label3", "Битов данных"},
        {"Label4", "Четность"},       {"Label5", "Стоп-битов"},
        {"Label6", "Тайм-аут, мс"},   {"Label7", "Адрес ПЛК"},
        {"Label8", "Тип ПЛК"},        {"Label9", "Контрольная сумма"},
    };
    for (const auto& [name, text] : labels) {
        EXPECT_EQ(TextOf<QLabel>(editor, name), text) << name;
    }
    EXPECT_EQ(TextOf<QPushButton>(editor, "OkBut"), "OK");
    EXPECT_EQ(TextOf<QPushButton>(editor, "CancelBut"), "Отмена");
    EXPECT_TRUE(editor.findChild<QLabel*>("Label0")->font().bold());
}

TEST_F(WindowsTest, WindowsHaveFixedFramesWithTheCloseBoxOnly) {
    TForm2& editor = EditorOf(*form);
    // The casts give both pointers one type, which the braced list needs.
    for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(&editor)}) {
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << window->objectName().toStdString();
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint) << window->objectName().toStdString();
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << window->objectName().toStdString();
        // Equal minimum and maximum sizes are what keep a Qt window from being resized.
        EXPECT_EQ(window->minimumSize(), window->maximumSize())
            << window->objectName().toStdString();
    }
    EXPECT_EQ(form->size(), QSize(450, 284));
    EXPECT_EQ(editor.size(), QSize(205, 297));
    EXPECT_EQ(editor.parentWidget(), form.get());
    EXPECT_EQ(form->findChild<QListWidget*>("PLCList")->selectionMode(),
              QAbstractItemView::SingleSelection);
    EXPECT_TRUE(editor.findChild<QPushButton*>("OkBut")->isDefault());
}

TEST_F(WindowsTest, TabVisitsTheControlsInTheirOrder) {
    EXPECT_EQ(
        TabChain(*form, form->findChild<QWidget*>("PLCList")),
        QStringList({"PLCList", "Button1", "Button2", "Button3", "Button4", "Button5", "Button6"}));
    TForm2& editor = EditorOf(*form);
    // The ring has no beginning of its own; the expected list starts at ComNum because the walk
    // does, and IDedit is the last stop before it comes round again.
    EXPECT_EQ(TabChain(editor, editor.findChild<QWidget*>("ComNum")),
              QStringList({"ComNum", "BR", "P", "SB", "OkBut", "CancelBut", "DB", "TimeOutEdit",
                           "CheckCombo", "PLCCombo", "PLCAddrPos", "IDedit"}));
}

// Each caption fits the control that shows it, in the fonts that the layout was made for.
TEST_F(WindowsTest, EveryCaptionShowsInFull) {
    // QFontInfo reports the font really in use after any substitution, not the one asked for. The
    // widths measured below depend on it.
    EXPECT_EQ(QFontInfo(form->font()).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(form->findChild<QListWidget*>("PLCList")->font()).family(),
              "Liberation Mono");

    TForm2& editor = EditorOf(*form);
    for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(&editor)}) {
        // The editor is a child of the main window, so the search from the main window reaches the
        // editor's labels as well.
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            const QFontMetrics metrics(label->font());
            EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text()))
                << label->text().toStdString();
            EXPECT_GE(label->height(), metrics.height()) << label->text().toStdString();
        }
        for (const QPushButton* button : window->findChildren<QPushButton*>()) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin);
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()) + 2 * margin,
                      button->width())
                << button->text().toStdString();
        }
    }
    // The editor's labels stand left of its value controls, which begin at 120.
    for (const QLabel* label : editor.findChildren<QLabel*>()) {
        // QRect::right() is left + width - 1: a label at 10 that is 110 wide ends at 119 and
        // passes, one pixel more gives 120 and fails.
        EXPECT_LT(label->geometry().right(), 120) << label->text().toStdString();
    }
    for (QComboBox* list : editor.findChildren<QComboBox*>()) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        // The style tells how much of the box is left for text beside the arrow; the full width of
        // the control would be too generous a limit.
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, list);
        const QFontMetrics metrics(list->font());
        // Every item is measured, not just the selected one, since each can become the text shown.
        for (int index = 0; index < list->count(); ++index) {
            // The item's text is drawn one pixel inside the field on either side.
            EXPECT_LE(metrics.horizontalAdvance(list->itemText(index)) + 2, field.width())
                << list->itemText(index).toStdString();
        }
    }
    const auto* status = form->findChild<QStatusBar*>("StatusBar1");
    EXPECT_LT(QFontMetrics(status->font()).horizontalAdvance(status->currentMessage()),
              status->width() - 10);
}

}  // namespace
