#include "AddUnit.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <cstdint>
#include <string>

#include "DataUnit.h"
#include "EditorFields.h"
#include "FormStyle.h"
#include "station_list_line.h"
#include "station_record.h"

namespace {

// The drop-down lists are 4 pixels wider than the layout's 73, so that their longest item,
// "Micrologix", shows in full beside the drop-down arrow.
constexpr int kListWidth = 77;

template <class Items>
QStringList ItemsOf(const Items& items) {
    QStringList list;
    for (const auto& item : items) {
        list.append(QString::fromStdString(std::string(item)));
    }
    return list;
}

// Chooses item `index`, or no item when the list has none of that index.
void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// The index of the chosen item; a list with no chosen item gives its first.
std::uint8_t Chosen(const QComboBox* list) {
    return static_cast<std::uint8_t>(list->currentIndex() < 0 ? 0 : list->currentIndex());
}

QComboBox* PlaceList(QWidget* parent, const char* name, const QRect& geometry,
                     const QStringList& items) {
    auto* list = PlaceControl<QComboBox>(parent, name, geometry);
    list->addItems(items);
    return list;
}

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | kFixedFrame),
      Label0(PlaceControl<QLabel>(this, "Label0", {15, 10, 52, 13})),
      IDedit(PlaceControl<QLineEdit>(this, "IDedit", {120, 5, 72, 21})),
      Bevel1(PlaceControl<QFrame>(this, "Bevel1", {0, 29, 201, 12})),
      Label1(PlaceControl<QLabel>(this, "Label1", {15, 40, 99, 13})),
      ComNum(PlaceList(this, "ComNum", {120, 36, kListWidth, 21}, ItemsOf(ComItems()))),
      Label2(PlaceControl<QLabel>(this, "Label2", {15, 63, 86, 13})),
      BR(PlaceList(this, "BR", {120, 59, kListWidth, 21}, ItemsOf(BaudItems()))),
      Label3(PlaceControl<QLabel>(this, "Label3", {15, 88, 76, 13})),
      DB(PlaceList(this, "DB", {120, 84, kListWidth, 21}, ItemsOf(kDataBitsItems))),
      Label4(PlaceControl<QLabel>(this, "Label4", {15, 111, 54, 13})),
      P(PlaceList(this, "P", {120, 107, kListWidth, 21}, ItemsOf(kParityItems))),
      Label5(PlaceControl<QLabel>(this, "Label5", {15, 136, 62, 13})),
      SB(PlaceList(this, "SB", {120, 132, kListWidth, 21}, ItemsOf(kStopBitsItems))),
      Label6(PlaceControl<QLabel>(this, "Label6", {15, 159, 72, 13})),
      TimeOutEdit(PlaceControl<QLineEdit>(this, "TimeOutEdit", {120, 154, 73, 21})),
      Label7(PlaceControl<QLabel>(this, "Label7", {15, 184, 60, 13})),
      // The up-down and its edit box stand side by side from 120 to 195: one spin box.
      PLCAddrPos(PlaceControl<QSpinBox>(this, "PLCAddrPos", {120, 179, 75, 21})),
      PLCAddrEdit(PLCAddrPos->findChild<QLineEdit*>()),
      Label8(PlaceControl<QLabel>(this, "Label8", {15, 211, 48, 13})),
      PLCCombo(PlaceList(this, "PLCCombo", {120, 203, kListWidth, 21}, ItemsOf(kFamilyNames))),
      Label9(PlaceControl<QLabel>(this, "Label9", {15, 235, 48, 13})),
      CheckCombo(PlaceList(this, "CheckCombo", {120, 229, kListWidth, 21}, ItemsOf(kCheckNames))),
      OkBut(PlaceControl<QPushButton>(this, "OkBut", {17, 261, 75, 24})),
      CancelBut(PlaceControl<QPushButton>(this, "CancelBut", {121, 261, 75, 24})) {
    setObjectName(QStringLiteral("Form2"));
    setFont(WindowFont());
    setFixedSize(205, 297);

    QFont bold = font();
    bold.setBold(true);
    Label0->setFont(bold);
    IDedit->setMaxLength(kEditLength);
    TimeOutEdit->setMaxLength(kEditLength);
    // A rule along the top edge only.
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFrameRect({0, 0, Bevel1->width(), 2});
    PLCAddrEdit->setObjectName(QStringLiteral("PLCAddrEdit"));
    PLCAddrEdit->setMaxLength(kEditLength);
    PLCAddrPos->setRange(kFirstPlcAddress, kLastPlcAddress);
    PLCAddrPos->setWrapping(false);
    PLCAddrPos->setValue(kFirstPlcAddress);
    OkBut->setDefault(true);

    setTabOrder(ComNum, BR);
    setTabOrder(BR, P);
    setTabOrder(P, SB);
    setTabOrder(SB, OkBut);
    setTabOrder(OkBut, CancelBut);
    setTabOrder(CancelBut, DB);
    setTabOrder(DB, TimeOutEdit);
    setTabOrder(TimeOutEdit, CheckCombo);
    setTabOrder(CheckCombo, PLCCombo);
    setTabOrder(PLCCombo, PLCAddrPos);
    setTabOrder(PLCAddrPos, IDedit);

    connect(OkBut, &QPushButton::clicked, this, &TForm2::OkButClick);
    connect(CancelBut, &QPushButton::clicked, this, &TForm2::CancelButClick);

    FormCreate();
}

void TForm2::FormCreate() {
    const std::pair<QLabel*, int> labels[] = {
        {Label0, 12}, {Label1, 13}, {Label2, 14}, {Label3, 15}, {Label4, 16},
        {Label5, 17}, {Label6, 18}, {Label7, 19}, {Label8, 20}, {Label9, 21},
    };
    for (const auto& [label, row] : labels) {
        label->setText(QString::fromUtf8(InterfaceText(row)));
        label->adjustSize();
    }
    OkBut->setText(QString::fromUtf8(InterfaceText(22)));
    CancelBut->setText(QString::fromUtf8(InterfaceText(23)));
}

void TForm2::ShowAddForm() {
    if (currentIndex >= stationList.size()) {
        return;
    }
    setWindowTitle(QString::fromUtf8(InterfaceText(addingStation ? 10 : 11)));
    const StationEntry& entry = stationList[currentIndex];
    IDedit->setText(QString::number(entry.stationId));
    Choose(ComNum, entry.comIndex);
    Choose(BR, entry.baudCode);
    Choose(DB, entry.dataBits - kFirstDataBits);
    Choose(P, entry.parity);
    Choose(SB, entry.stopBits - kFirstStopBits);
    TimeOutEdit->setText(QString::number(entry.timeoutMs));
    // The up-down holds its position within its range: a node address of 0 from a file shows, and
    // is stored on OK, as 1.
    PLCAddrPos->setValue(entry.plcAddress);
    Choose(PLCCombo, entry.plcFamily);
    Choose(CheckCombo, entry.checkType);
    dialogConfirmed = false;
    dialogCancelled = false;
    exec();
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
    if (currentIndex < stationList.size()) {
        StationEntry& entry = stationList[currentIndex];
        entry.stationId = StoredStationId(IDedit->text().toStdString(), currentIndex);
        entry.comIndex = Chosen(ComNum);
        entry.baudCode = Chosen(BR);
        entry.parity = Chosen(P);
        entry.dataBits = static_cast<std::uint8_t>(Chosen(DB) + kFirstDataBits);
        entry.stopBits = static_cast<std::uint8_t>(Chosen(SB) + kFirstStopBits);
        entry.timeoutMs = StoredTimeoutMs(TimeOutEdit->text().toStdString());
        PLCAddrPos->interpretText();
        entry.plcAddress = static_cast<std::uint8_t>(PLCAddrPos->value());
        entry.plcFamily = Chosen(PLCCombo);
        entry.checkType = Chosen(CheckCombo);
    }
    dialogConfirmed = true;
    dialogCancelled = false;
    accept();
}

void TForm2::CancelButClick() {
    if (addingStation) {
        RemoveStation(stationList.size() - 1);
    }
    dialogConfirmed = false;
    dialogCancelled = true;
    reject();
}

void TForm2::FormCloseQuery() {
    if (!dialogConfirmed && !dialogCancelled && addingStation) {
        RemoveStation(stationList.size() - 1);
    }
}
