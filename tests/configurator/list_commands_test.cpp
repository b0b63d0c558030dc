// Add, Edit, Delete and Clear through the main window's buttons and the station editor.
#include <QListWidget>
#include <QtTest/QTest>
#include <vector>

#include "DataUnit.h"
#include "korvel_fixture.h"

namespace {

// The line of a station as Add proposes it and OK confirms it unchanged.
QString NewStationLine(int id) {
    return QStringLiteral("PLC ID=%1 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC").arg(id);
}

// Three stations of a file, each with the line that shows it.
// ID 3, COM2, 19200 baud, 8 data bits, no parity, one stop bit, 1000 ms, node 5, SLC 5x, CRC.
const Bytes kSlc{0x03, 0x01, 0x06, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x05, 0x01, 0x01};
const QString kSlcLine = "PLC ID=3 on COM 2-19200-8-None-1-1000ms-SLC 5x@5-CRC";
// ID 7, COM12, 1200 baud, 7 data bits, odd parity, two stop bits, 250 ms, node 200, PLC5, BCC.
const Bytes kPlc5{0x07, 0x0B, 0x02, 0x07, 0x01, 0x02, 0xFA, 0x00, 0xC8, 0x02, 0x00};
const QString kPlc5Line = "PLC ID=7 on COM 12-1200-7-Odd-2-250ms-PLC5@200-BCC";
// ID 20, COM1, 300 baud, 8 data bits, even parity, one stop bit, 60000 ms, node 1, Micrologix,
// CRC.
const Bytes kMicro{0x14, 0x00, 0x00, 0x08, 0x02, 0x00, 0x60, 0xEA, 0x01, 0x00, 0x01};
const QString kMicroLine = "PLC ID=20 on COM 1-300-8-Even-1-60000ms-Micrologix@1-CRC";

// The station IDs of the list, in its order.
std::vector<int> ListedIds() {
    std::vector<int> ids;
    for (const StationEntry& entry : stationList) {
        ids.push_back(entry.stationId);
    }
    return ids;
}

class ListCommandsTest : public KorvelTest {
  protected:
    void ReadThreeStations() {
        ASSERT_NO_FATAL_FAILURE(ReadFile(StationFile(3, {kSlc, kPlc5, kMicro})));
        ASSERT_EQ(Lines(), QStringList({kSlcLine, kPlc5Line, kMicroLine}));
    }
};

TEST_F(ListCommandsTest, AddConfirmedUnchangedListsTheProposedStation) {
    QString caption;
    modals.Expect(InEditor({}, Leave::OkButton, &caption));
    Click("Button1");
    EXPECT_EQ(caption, "Добавить ПЛК");
    EXPECT_EQ(Lines(), QStringList{NewStationLine(0)});

    AddStation();
    EXPECT_EQ(Lines(), QStringList({NewStationLine(0), NewStationLine(1)}));
    EXPECT_EQ(stationCount, 2);
    EXPECT_TRUE(form->findChild<QListWidget*>("PLCList")->selectedItems().isEmpty());
}

struct LeaveCase {
    Leave leave;
    bool confirmed;
};

void PrintTo(const LeaveCase& row, std::ostream* out) {
    *out << NameOf(row.leave);
}

class LeavingTheEditorTest : public ListCommandsTest,
                             public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingTheEditorTest, AddKeepsTheNewStationOnlyWhenConfirmed) {
    ASSERT_NO_FATAL_FAILURE(ReadFile(StationFile(1, {kSlc})));
    modals.Expect(
        InEditor([](TForm2& editor) { TypeInto(editor, "IDedit", "9"); }, GetParam().leave));
    Click("Button1");

    QStringList expected{kSlcLine};
    std::vector<int> ids{3};
    if (GetParam().confirmed) {
        expected.append("PLC ID=9 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC");
        ids.push_back(9);
    }
    EXPECT_EQ(Lines(), expected);
    EXPECT_EQ(stationCount, expected.size());
    // The list itself, not only the box that shows it.
    EXPECT_EQ(ListedIds(), ids);
}

TEST_P(LeavingTheEditorTest, EditChangesTheStationOnlyWhenConfirmed) {
    ASSERT_NO_FATAL_FAILURE(ReadThreeStations());
    SelectLine(1);
    QString caption;
    modals.Expect(InEditor(
        [](TForm2& editor) {
            TypeInto(editor, "IDedit", "8");
            ChooseItem(editor, "BR", 9);
            TypeInto(editor, "TimeOutEdit", "5000");
        },
        GetParam().leave, &caption));
    Click("Button2");

    EXPECT_EQ(caption, "Редактировать ПЛК");
    const QString edited =
        GetParam().confirmed ? "PLC ID=8 on COM 12-115200-7-Odd-2-5000ms-PLC5@200-BCC" : kPlc5Line;
    EXPECT_EQ(Lines(), QStringList({kSlcLine, edited, kMicroLine}));
    EXPECT_EQ(stationCount, 3);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTheEditorTest,
                         ::testing::Values(LeaveCase{Leave::OkButton, true},
                                           LeaveCase{Leave::EnterKey, true},
                                           LeaveCase{Leave::CancelButton, false},
                                           LeaveCase{Leave::EscapeKey, false},
                                           LeaveCase{Leave::CloseBox, false}),
                         [](const auto& row) { return NameOf(row.param.leave); });

TEST_F(ListCommandsTest, DoubleClickOnALineEditsIt) {
    ASSERT_NO_FATAL_FAILURE(ReadThreeStations());
    QString caption;
    QString shownId;
    modals.Expect(InEditor(
        [&shownId](TForm2& editor) {
            shownId = EditText(editor, "IDedit");
            TypeInto(editor, "IDedit", "30");
        },
        Leave::OkButton, &caption));
    DoubleClickLine(2);

    EXPECT_EQ(caption, "Редактировать ПЛК");
    EXPECT_EQ(shownId, "20");
    EXPECT_EQ(Lines()[2], "PLC ID=30 on COM 1-300-8-Even-1-60000ms-Micrologix@1-CRC");
}

TEST_F(ListCommandsTest, EditDeleteAndDoubleClickNeedASelectedLine) {
    auto* list = form->findChild<QListWidget*>("PLCList");
    Click("Button2");
    Click("Button3");
    QTest::mouseDClick(list->viewport(), Qt::LeftButton);
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(stationCount, 0);

    // Read leaves no line selected.
    ASSERT_NO_FATAL_FAILURE(ReadThreeStations());
    Click("Button2");
    Click("Button3");
    EXPECT_EQ(Lines(), QStringList({kSlcLine, kPlc5Line, kMicroLine}));
    EXPECT_EQ(stationCount, 3);
}

struct DeleteCase {
    const char* name;
    int line;
    QStringList left;
};

void PrintTo(const DeleteCase& row, std::ostream* out) {
    *out << row.name;
}

class DeleteTest : public ListCommandsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTest, RemovesTheSelectedStationAndKeepsTheOrder) {
    ASSERT_NO_FATAL_FAILURE(ReadThreeStations());
    SelectLine(GetParam().line);
    Click("Button3");
    EXPECT_EQ(Lines(), GetParam().left);
    EXPECT_EQ(stationCount, 2);
}

INSTANTIATE_TEST_SUITE_P(Lines, DeleteTest,
                         ::testing::Values(DeleteCase{"First", 0, {kPlc5Line, kMicroLine}},
                                           DeleteCase{"Middle", 1, {kSlcLine, kMicroLine}},
                                           DeleteCase{"Last", 2, {kSlcLine, kPlc5Line}}),
                         [](const auto& row) { return row.param.name; });

TEST_F(ListCommandsTest, DeletingTheOnlyStationEmptiesTheList) {
    AddStation();
    SelectLine(0);
    Click("Button3");
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(stationCount, 0);
    EXPECT_TRUE(stationList.empty());
}

TEST_F(ListCommandsTest, AfterADeletionAddProposesAnIdThatSaveThenRefuses) {
    AddStation();
    AddStation();
    AddStation();
    SelectLine(0);
    Click("Button3");
    AddStation();
    EXPECT_EQ(Lines(), QStringList({NewStationLine(1), NewStationLine(2), NewStationLine(2)}));

    const BoxSeen box = ClickExpectingBox("Button4");
    EXPECT_EQ(box.text, "Обнаружены повторяющиеся ID!");
    EXPECT_FALSE(folder.Read("DF1.cfg"));
}

TEST_F(ListCommandsTest, ClearEmptiesTheListAndLeavesTheFile) {
    ASSERT_NO_FATAL_FAILURE(ReadThreeStations());
    Click("Button6");
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_EQ(stationCount, 0);
    EXPECT_EQ(folder.Read("DF1.cfg"), StationFile(3, {kSlc, kPlc5, kMicro}));
}

TEST_F(ListCommandsTest, AddRefusesWhenTheListIsFull) {
    std::vector<Bytes> records;
    for (int id = 0; id < 255; ++id) {
        records.push_back({static_cast<std::uint8_t>(id), 0x00, 0x05, 0x08, 0x00, 0x00, 0xE8, 0x03,
                           0x01, 0x00, 0x00});
    }
    const Bytes full = StationFile(255, records);
    ASSERT_EQ(full.size(), 2806u);
    ASSERT_NO_FATAL_FAILURE(ReadFile(full));
    ASSERT_EQ(Lines().size(), 255);
    EXPECT_EQ(Lines()[254], NewStationLine(254));

    const BoxSeen box = ClickExpectingBox("Button1");
    EXPECT_EQ(box.text, "Список заполнен: не более 255 ПЛК!");
    EXPECT_EQ(box.title, "Korvel");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(Lines().size(), 255);
    EXPECT_EQ(stationCount, 255);

    folder.Write("DF1.cfg", {});
    Click("Button4");
    EXPECT_EQ(folder.Read("DF1.cfg"), full);
}

}  // namespace
