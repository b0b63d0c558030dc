#include "korvel_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kPollMs = 5;
// An answered modal window still open after this many polls is taken as stuck.
constexpr int kStuckPolls = 1000;

QString Describe(const QWidget& modal) {
    QString description =
        QString::fromLatin1(modal.metaObject()->className()) + " \"" + modal.windowTitle() + "\"";
    if (const auto* box = qobject_cast<const QMessageBox*>(&modal)) {
        description += ": " + box->text();
    }
    return description;
}

void CloseModal(QWidget& modal) {
    if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
        dialog->reject();
    } else {
        modal.close();
    }
}

template <class Control>
Control& Find(QWidget& window, const char* name) {
    auto* control = window.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) {
        throw std::runtime_error(std::string("no control ") + name);
    }
    return *control;
}

}  // namespace

Bytes StationFile(std::uint8_t count, const std::vector<Bytes>& records) {
    Bytes bytes{count};
    for (const Bytes& record : records) {
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

ModalAnswers::ModalAnswers() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(kPollMs);
}

ModalAnswers::~ModalAnswers() {
    timer_.stop();
}

void ModalAnswers::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
        return;
    }
    if (modal == answered_) {
        if (++ticksSinceAnswer_ > kStuckPolls) {
            unexpected_.append("still open after its answer: " + Describe(*modal));
            CloseModal(*modal);
        }
        return;
    }
    if (waiting_.empty()) {
        unexpected_.append(Describe(*modal));
        CloseModal(*modal);
        return;
    }
    const Answer answer = std::move(waiting_.front());
    waiting_.pop_front();
    answered_ = modal;
    ticksSinceAnswer_ = 0;
    answer(*modal);
    // The editor is reused: once closed, its next opening is a new modal window.
    if (!modal->isVisible()) {
        answered_ = nullptr;
    }
}

ModalAnswers::Answer PressOk(BoxSeen& seen) {
    return [&seen](QWidget& modal) {
        ++seen.shown;
        auto* box = qobject_cast<QMessageBox*>(&modal);
        if (box == nullptr) {
            ADD_FAILURE() << "expected a message box, got " << Describe(modal).toStdString();
            CloseModal(modal);
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            QTest::mouseClick(ok, Qt::LeftButton);
        } else {
            box->reject();
        }
    };
}

const char* NameOf(Leave leave) {
    switch (leave) {
        case Leave::OkButton:
            return "OkButton";
        case Leave::EnterKey:
            return "EnterKey";
        case Leave::CancelButton:
            return "CancelButton";
        case Leave::EscapeKey:
            return "EscapeKey";
        case Leave::CloseBox:
            return "CloseBox";
    }
    return "?";
}

ModalAnswers::Answer InEditor(std::function<void(TForm2& editor)> fill, Leave leave,
                              QString* caption) {
    return [fill = std::move(fill), leave, caption](QWidget& modal) {
        auto* editor = qobject_cast<TForm2*>(&modal);
        if (editor == nullptr) {
            ADD_FAILURE() << "expected the station editor, got " << Describe(modal).toStdString();
            CloseModal(modal);
            return;
        }
        if (caption != nullptr) {
            *caption = editor->windowTitle();
        }
        if (fill) {
            fill(*editor);
        }
        switch (leave) {
            case Leave::OkButton:
                QTest::mouseClick(&Find<QPushButton>(*editor, "OkBut"), Qt::LeftButton);
                break;
            case Leave::EnterKey:
                QTest::keyClick(&Find<QLineEdit>(*editor, "IDedit"), Qt::Key_Return);
                break;
            case Leave::CancelButton:
                QTest::mouseClick(&Find<QPushButton>(*editor, "CancelBut"), Qt::LeftButton);
                break;
            case Leave::EscapeKey:
                QTest::keyClick(&Find<QLineEdit>(*editor, "IDedit"), Qt::Key_Escape);
                break;
            case Leave::CloseBox:
                editor->close();
                break;
        }
    };
}

void TypeInto(QWidget& window, const char* edit, const QString& text) {
    QLineEdit& line = Find<QLineEdit>(window, edit);
    line.selectAll();
    QTest::keyClick(&line, Qt::Key_Backspace);
    QTest::keyClicks(&line, text);
}

void ChooseItem(QWidget& window, const char* list, int index) {
    Find<QComboBox>(window, list).setCurrentIndex(index);
}

QString ChosenText(QWidget& window, const char* list) {
    return Find<QComboBox>(window, list).currentText();
}

QString EditText(QWidget& window, const char* edit) {
    return Find<QLineEdit>(window, edit).text();
}

KorvelTest::KorvelTest() : form(std::make_unique<TForm1>()) {
    form->show();
}

void KorvelTest::TearDown() {
    EXPECT_TRUE(modals.Unexpected().isEmpty()) << modals.Unexpected().join("; ").toStdString();
    EXPECT_EQ(modals.Waiting(), 0u) << "an expected modal window never appeared";
}

void KorvelTest::Click(const char* button) {
    QTest::mouseClick(&Find<QPushButton>(*form, button), Qt::LeftButton);
}

void KorvelTest::SelectLine(int row) {
    auto& list = Find<QListWidget>(*form, "PLCList");
    QListWidgetItem* item = list.item(row);
    ASSERT_NE(item, nullptr) << "no line " << row;
    list.scrollToItem(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
    ASSERT_TRUE(item->isSelected());
}

void KorvelTest::DoubleClickLine(int row) {
    auto& list = Find<QListWidget>(*form, "PLCList");
    QListWidgetItem* item = list.item(row);
    ASSERT_NE(item, nullptr) << "no line " << row;
    list.scrollToItem(item);
    // A double click arrives as a click, then the second press as a double click.
    const QPoint centre = list.visualItemRect(item).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
}

QStringList KorvelTest::Lines() {
    auto& list = Find<QListWidget>(*form, "PLCList");
    QStringList lines;
    for (int row = 0; row < list.count(); ++row) {
        lines.append(list.item(row)->text());
    }
    return lines;
}

void KorvelTest::AddStation(std::function<void(TForm2& editor)> fill) {
    modals.Expect(InEditor(std::move(fill), Leave::OkButton));
    Click("Button1");
}

void KorvelTest::ReadFile(const Bytes& bytes) {
    folder.Write("DF1.cfg", bytes);
    Click("Button5");
    ASSERT_TRUE(modals.Unexpected().isEmpty()) << modals.Unexpected().join("; ").toStdString();
}

BoxSeen KorvelTest::ClickExpectingBox(const char* button) {
    BoxSeen seen;
    modals.Expect(PressOk(seen));
    Click(button);
    EXPECT_EQ(seen.shown, 1);
    return seen;
}
