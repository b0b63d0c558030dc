#include "MUnit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "AddUnit.h"
#include "FormStyle.h"
#include "StationList.h"

namespace {

constexpr int kListItemHeight = 15;
constexpr int kListTextMargin = 3;

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | kFixedFrame),
      Label1(PlaceControl<QLabel>(this, Form1Control("Label1"))),
      PLCList(PlaceControl<QListWidget>(this, Form1Control("PLCList"))),
      Button1(PlaceControl<QPushButton>(this, Form1Control("Button1"))),
      Button2(PlaceControl<QPushButton>(this, Form1Control("Button2"))),
      Button3(PlaceControl<QPushButton>(this, Form1Control("Button3"))),
      Button6(PlaceControl<QPushButton>(this, Form1Control("Button6"))),
      Button5(PlaceControl<QPushButton>(this, Form1Control("Button5"))),
      Button4(PlaceControl<QPushButton>(this, Form1Control("Button4"))),
      StatusBar1(PlaceControl<QStatusBar>(this, Form1Control("StatusBar1"))),
      Form2(nullptr) {
    setObjectName(QStringLiteral("Form1"));
    setFont(WindowFont());
    setFixedSize(kForm1Width, kForm1Height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    PLCList->setFont(ListFont());
    PLCList->setSelectionMode(QAbstractItemView::SingleSelection);
    StatusBar1->setSizeGripEnabled(false);
    StyleControls(*this, kForm1Controls);
    SetTabOrder(*this, kForm1Controls, kForm1TabOrder);

    listWindow_ = {
        this,
        [](void* form) { return static_cast<TForm1*>(form)->SelectedLine(); },
        [](void* form) { static_cast<TForm1*>(form)->PLCList->clear(); },
        [](void* form) { static_cast<TForm1*>(form)->RefreshList(); },
        [](void* form) { static_cast<TForm1*>(form)->Form2->ShowAddForm(); },
        [](void* form, const char* text) { static_cast<TForm1*>(form)->ShowMessage(text); },
        [](void* form, FileStatus status) { static_cast<TForm1*>(form)->ShowFileError(status); },
    };
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(PLCList, &QListWidget::doubleClicked, this, &TForm1::PLCListDblClick);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);

    FormCreate();
    Form2 = new TForm2(this);
}

void TForm1::FormCreate() {
    ClearStations();
    PLCList->clear();
    setWindowTitle(QString::fromUtf8(InterfaceText(kMainCaptionRow)));
    ShowTexts(*this, kForm1Controls);
}

void TForm1::Button1Click() {
    AddCommand(listWindow_);
}

void TForm1::Button2Click() {
    EditCommand(listWindow_);
}

void TForm1::PLCListDblClick() {
    Button2Click();
}

void TForm1::Button3Click() {
    DeleteCommand(listWindow_);
}

void TForm1::Button6Click() {
    ClearCommand(listWindow_);
}

void TForm1::Button5Click() {
    ReadCommand(listWindow_);
}

void TForm1::Button4Click() {
    SaveCommand(listWindow_);
}

void TForm1::RefreshList() {
    PLCList->clear();
    const QFontMetrics metrics(PLCList->font());
    for (const StationEntry& entry : stationList) {
        const QString line = QString::fromStdString(StationLine(entry));
        auto* item = new QListWidgetItem(line, PLCList);
        item->setSizeHint({metrics.horizontalAdvance(line) + 2 * kListTextMargin, kListItemHeight});
    }
}

std::optional<std::uint8_t> TForm1::SelectedLine() const {
    const QList<QListWidgetItem*> selected = PLCList->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    const int row = PLCList->row(selected.front());
    if (row < 0 || static_cast<std::size_t>(row) >= stationList.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(row);
}

void TForm1::ShowMessage(const char* text) {
    QMessageBox::critical(this, QString::fromUtf8(kApplicationTitle), QString::fromUtf8(text));
}

void TForm1::ShowFileError(FileStatus status) {
    QMessageBox::critical(this, QString::fromUtf8(kApplicationTitle),
                          QString::fromStdString(FileErrorText(status) + "."));
}

int RunApplication(QApplication& application) {
    application.setApplicationName(QString::fromUtf8(kApplicationTitle));
    TForm1 form1;
    form1.show();
    return QApplication::exec();
}
