// The station editor: what it loads, its lists, the fallbacks of its edit boxes and the range
// of the node address.
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest/QTest>

#include "editor_cases.h"
#include "korvel_fixture.h"

// Failure messages name a case by its name; gtest finds this beside the table's type.
void PrintTo(const EditorTextCase& row, std::ostream* out) {
    *out << row.name;
}

namespace {

// Three stations with the IDs 10, 11 and 12, on COM1 at 9600 baud, 8 data bits, no parity, one
// stop bit, 1000 ms, node 1, Micrologix, BCC.
const Bytes kThreeStations{0x03,                                                              //
                           0x0A, 0x00, 0x05, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x01, 0x00, 0x00,  //
                           0x0B, 0x00, 0x05, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x01, 0x00, 0x00,  //
                           0x0C, 0x00, 0x05, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x01, 0x00, 0x00};

class EditorTest : public KorvelTest {
  protected:
    // Edits the third of three stations: types `text` into `edit` and confirms with OK.
    QString EditThirdStation(const char* edit, const QString& text) {
        ReadFile(kThreeStations);
        SelectLine(2);
        modals.Expect(
            InEditor([&](TForm2& editor) { TypeInto(editor, edit, text); }, Leave::OkButton));
        Click("Button2");
        return Lines().value(2);
    }
};

class IdFallbackTest : public EditorTest, public ::testing::WithParamInterface<EditorTextCase> {};

TEST_P(IdFallbackTest, StoresTheLowEightBitsOrTheStationsIndex) {
    EXPECT_EQ(EditThirdStation("IDedit", QString::fromUtf8(GetParam().text)),
              QStringLiteral("PLC ID=%1 on COM 1-9600-8-None-1-1000ms-Micrologix@1-BCC")
                  .arg(GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P(Texts, IdFallbackTest, ::testing::ValuesIn(kIdCases),
                         [](const auto& row) { return row.param.name; });

class TimeoutFallbackTest : public EditorTest,
                            public ::testing::WithParamInterface<EditorTextCase> {};

TEST_P(TimeoutFallbackTest, StoresTheLowSixteenBitsOr1000) {
    EXPECT_EQ(EditThirdStation("TimeOutEdit", QString::fromUtf8(GetParam().text)),
              QStringLiteral("PLC ID=12 on COM 1-9600-8-None-1-%1ms-Micrologix@1-BCC")
                  .arg(GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P(Texts, TimeoutFallbackTest, ::testing::ValuesIn(kTimeoutCases),
                         [](const auto& row) { return row.param.name; });

TEST_F(EditorTest, LoadsEveryControlFromTheStationAtEachOpening) {
    // ID 7, COM12, 1200 baud, 7 data bits, odd parity, two stop bits, 250 ms, node 200, PLC5,
    // BCC; then ID 3, COM2, 19200 baud, 8 data bits, no parity, one stop bit, 1000 ms, node 5,
    // SLC 5x, CRC.
    const Bytes file{0x02,                                                              //
                     0x07, 0x0B, 0x02, 0x07, 0x01, 0x02, 0xFA, 0x00, 0xC8, 0x02, 0x00,  //
                     0x03, 0x01, 0x06, 0x08, 0x00, 0x00, 0xE8, 0x03, 0x05, 0x01, 0x01};
    ASSERT_NO_FATAL_FAILURE(ReadFile(file));

    QStringList shown;
    const auto look = [&shown](TForm2& editor) {
        shown = QStringList{EditText(editor, "IDedit"),      ChosenText(editor, "ComNum"),
                            ChosenText(editor, "BR"),        ChosenText(editor, "DB"),
                            ChosenText(editor, "P"),         ChosenText(editor, "SB"),
                            EditText(editor, "TimeOutEdit"), EditText(editor, "PLCAddrEdit"),
                            ChosenText(editor, "PLCCombo"),  ChosenText(editor, "CheckCombo")};
    };
    SelectLine(0);
    modals.Expect(InEditor(look, Leave::OkButton));
    Click("Button2");
    EXPECT_EQ(shown,
              QStringList({"7", "COM12", "1200 ", "7", "Odd ", "2", "250", "200", "PLC5", "BCC"}));

    SelectLine(1);
    modals.Expect(InEditor(look, Leave::CancelButton));
    Click("Button2");
    EXPECT_EQ(shown,
              QStringList({"3", "COM2 ", "19200", "8", "None", "1", "1000", "5", "SLC 5x", "CRC"}));

    // OK without changes keeps 7 data bits and two stop bits.
    Click("Button4");
    EXPECT_EQ(folder.Read("DF1.cfg"), file);
}

TEST_F(EditorTest, ValuesThatNoListShowsOpenUnchosenAndOkStoresTheFirstItems) {
    // COM41, baud code 10, 5 data bits, parity 3, node 0, family 7, check type 2.
    ASSERT_NO_FATAL_FAILURE(ReadFile(
        StationFile(1, {{0x09, 0x28, 0x0A, 0x05, 0x03, 0x00, 0x10, 0x27, 0x00, 0x07, 0x02}})));
    ASSERT_EQ(Lines(), QStringList{"PLC ID=9 on COM 41-10-5-3-1-10000ms-7@0-2"});

    QList<int> chosen;
    QString address;
    SelectLine(0);
    modals.Expect(InEditor(
        [&](TForm2& editor) {
            for (const char* list : {"ComNum", "BR", "DB", "P", "PLCCombo", "CheckCombo"}) {
                chosen.append(editor.findChild<QComboBox*>(list)->currentIndex());
            }
            address = EditText(editor, "PLCAddrEdit");
        },
        Leave::OkButton));
    Click("Button2");

    EXPECT_EQ(chosen, QList<int>({-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(address, "1");
    EXPECT_EQ(Lines(), QStringList{"PLC ID=9 on COM 1-300-7-None-1-10000ms-Micrologix@1-BCC"});
}

TEST_F(EditorTest, NodeAddressStaysWithinOneTo255) {
    QList<int> positions;
    AddStation([&positions](TForm2& editor) {
        auto* upDown = editor.findChild<QSpinBox*>("PLCAddrPos");
        positions.append(upDown->value());  // a new station's 0 shows as 1
        QTest::keyClick(upDown, Qt::Key_Down);
        positions.append(upDown->value());
        QTest::keyClick(upDown, Qt::Key_Up);
        positions.append(upDown->value());
        TypeInto(editor, "PLCAddrEdit", "255");
        QTest::keyClick(upDown, Qt::Key_Up);
        positions.append(upDown->value());
        // The third digit of 300 is refused.
        TypeInto(editor, "PLCAddrEdit", "300");
        positions.append(upDown->value());
    });
    EXPECT_EQ(positions, QList<int>({1, 1, 2, 255, 30}));
    EXPECT_EQ(Lines(), QStringList{"PLC ID=0 on COM 1-9600-8-None-1-1000ms-Micrologix@30-BCC"});
}

TEST_F(EditorTest, ListsCarryTheirOwnItemTexts) {
    QMap<QString, QStringList> items;
    AddStation([&items](TForm2& editor) {
        for (const QComboBox* list : editor.findChildren<QComboBox*>()) {
            QStringList texts;
            for (int index = 0; index < list->count(); ++index) {
                texts.append(list->itemText(index));
            }
            items[list->objectName()] = texts;
        }
    });
    QStringList ports{"COM1 ", "COM2 ", "COM3 ", "COM4 ", "COM5 ",
                      "COM6 ", "COM7 ", "COM8 ", "COM9 "};
    for (int port = 10; port <= 32; ++port) {
        ports.append(QStringLiteral("COM%1").arg(port));
    }
    EXPECT_EQ(items["ComNum"], ports);
    EXPECT_EQ(items["BR"], QStringList({"300  ", "600  ", "1200 ", "2400 ", "4800 ", "9600 ",
                                        "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(items["DB"], QStringList({"7", "8"}));
    EXPECT_EQ(items["P"], QStringList({"None", "Odd ", "Even"}));
    EXPECT_EQ(items["SB"], QStringList({"1", "2"}));
    EXPECT_EQ(items["PLCCombo"], QStringList({"Micrologix", "SLC 5x", "PLC5"}));
    EXPECT_EQ(items["CheckCombo"], QStringList({"BCC", "CRC"}));
    EXPECT_EQ(items.size(), 7);
}

}  // namespace
