#include "AddUnit.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <string>

#include "DataUnit.h"
#include "EditorFields.h"
#include "FormStyle.h"

namespace {

// The drop-down lists are 4 pixels wider than the layout's 73, so that their longest item,
// "Micrologix", shows in full beside the drop-down arrow.
constexpr int kListWidening = 4;

QComboBox* PlaceList(QWidget* parent, const ControlForm& control) {
    QRect geometry = GeometryOf(control);
    geometry.setWidth(geometry.width() + kListWidening);
    return PlaceControl<QComboBox>(parent, control.name, geometry);
}

// The up-down and its edit box stand side by side: one spin box over both, by the up-down's name.
QSpinBox* PlaceUpDown(QWidget* parent, const ControlForm& edit, const ControlForm& upDown) {
    return PlaceControl<QSpinBox>(parent, upDown.name, GeometryOf(edit).united(GeometryOf(upDown)));
}

TForm2& FormOf(void* form) {
    return *static_cast<TForm2*>(form);
}

template <class Control>
Control* Find(void* form, const ControlForm& control) {
    return FormOf(form).findChild<Control*>(QString::fromLatin1(control.name));
}

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | kFixedFrame),
      Label0(PlaceControl<QLabel>(this, Form2Control("Label0"))),
      IDedit(PlaceControl<QLineEdit>(this, Form2Control("IDedit"))),
      Bevel1(PlaceControl<QFrame>(this, Form2Control("Bevel1"))),
      Label1(PlaceControl<QLabel>(this, Form2Control("Label1"))),
      ComNum(PlaceList(this, Form2Control("ComNum"))),
      Label2(PlaceControl<QLabel>(this, Form2Control("Label2"))),
      BR(PlaceList(this, Form2Control("BR"))),
      Label3(PlaceControl<QLabel>(this, Form2Control("Label3"))),
      DB(PlaceList(this, Form2Control("DB"))),
      Label4(PlaceControl<QLabel>(this, Form2Control("Label4"))),
      P(PlaceList(this, Form2Control("P"))),
      Label5(PlaceControl<QLabel>(this, Form2Control("Label5"))),
      SB(PlaceList(this, Form2Control("SB"))),
      Label6(PlaceControl<QLabel>(this, Form2Control("Label6"))),
      TimeOutEdit(PlaceControl<QLineEdit>(this, Form2Control("TimeOutEdit"))),
      Label7(PlaceControl<QLabel>(this, Form2Control("Label7"))),
      PLCAddrPos(PlaceUpDown(this, Form2Control("PLCAddrEdit"), Form2Control("PLCAddrPos"))),
      PLCAddrEdit(PLCAddrPos->findChild<QLineEdit*>()),
      Label8(PlaceControl<QLabel>(this, Form2Control("Label8"))),
      PLCCombo(PlaceList(this, Form2Control("PLCCombo"))),
      Label9(PlaceControl<QLabel>(this, Form2Control("Label9"))),
      CheckCombo(PlaceList(this, Form2Control("CheckCombo"))),
      OkBut(PlaceControl<QPushButton>(this, Form2Control("OkBut"))),
      CancelBut(PlaceControl<QPushButton>(this, Form2Control("CancelBut"))) {
    setObjectName(QStringLiteral("Form2"));
    setFont(WindowFont());
    setFixedSize(kForm2Width, kForm2Height);

    for (const EditorList& list : EditorLists()) {
        QStringList items;
        for (const std::string& item : list.items) {
            items.append(QString::fromStdString(item));
        }
        findChild<QComboBox*>(QString::fromLatin1(list.control->name))->addItems(items);
    }
    PLCAddrEdit->setObjectName(QString::fromLatin1(Form2Control("PLCAddrEdit").name));
    PLCAddrPos->setRange(kFirstPlcAddress, kLastPlcAddress);
    PLCAddrPos->setWrapping(false);
    PLCAddrPos->setValue(kFirstPlcAddress);
    StyleControls(*this, kForm2Controls);
    SetTabOrder(*this, kForm2Controls, kForm2TabOrder);

    editorWindow_ = {
        this,
        [](void* form, const char* text) { FormOf(form).setWindowTitle(QString::fromUtf8(text)); },
        [](void* form, const ControlForm& edit, const std::string& text) {
            Find<QLineEdit>(form, edit)->setText(QString::fromStdString(text));
        },
        [](void* form, const ControlForm& edit) {
            return Find<QLineEdit>(form, edit)->text().toStdString();
        },
        [](void* form, const ControlForm& list, int index) {
            Find<QComboBox>(form, list)->setCurrentIndex(index);
        },
        [](void* form, const ControlForm& list) {
            return Find<QComboBox>(form, list)->currentIndex();
        },
        [](void* form, const ControlForm& upDown, int position) {
            Find<QSpinBox>(form, upDown)->setValue(position);
        },
        [](void* form, const ControlForm& upDown) {
            auto* spinBox = Find<QSpinBox>(form, upDown);
            spinBox->interpretText();
            return spinBox->value();
        },
        [](void* form) { FormOf(form).exec(); },
        [](void* form, bool confirmed) {
            if (confirmed) {
                FormOf(form).accept();
            } else {
                FormOf(form).reject();
            }
        },
    };
    connect(OkBut, &QPushButton::clicked, this, &TForm2::OkButClick);
    connect(CancelBut, &QPushButton::clicked, this, &TForm2::CancelButClick);

    FormCreate();
}

void TForm2::FormCreate() {
    ShowTexts(*this, kForm2Controls);
}

void TForm2::ShowAddForm() {
    ShowEditorCommand(editorWindow_);
}

void TForm2::done(int result) {
    // Only the closing of the open dialog counts: it takes out an added entry once.
    if (isVisible()) {
        FormCloseQuery();
    }
    QDialog::done(result);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelBut->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::OkButClick() {
    OkCommand(editorWindow_);
}

void TForm2::CancelButClick() {
    CancelCommand(editorWindow_);
}

void TForm2::FormCloseQuery() {
    CloseQueryCommand();
}
