// Driving korvel through its windows: a fresh current folder per test, answers for the modal
// windows that a click opens, and the main window with its controls found by name.
#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AddUnit.h"
#include "MUnit.h"
#include "station_folder.h"

using Bytes = std::vector<std::uint8_t>;

// Failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The folder that korvel runs in and writes "DF1.cfg" to: a station folder that is itself the
// process's current folder while the object lives.
class WorkFolder : public StationFolder {
  public:
    WorkFolder() : StationFolder(Current::kStationFolder) {}

    const std::filesystem::path& path() const { return root(); }
    void Write(const std::string& name, const Bytes& bytes) const { WriteFile(name, bytes); }
    // The file's bytes, or none when it does not exist.
    std::optional<Bytes> Read(const std::string& name) const { return ReadFileIfAny(name); }
};

// A station file: the count byte, then the records as they stand.
Bytes StationFile(std::uint8_t count, const std::vector<Bytes>& records);

// What a message box showed.
struct BoxSeen {
    int shown = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Answers the modal windows that appear while a step runs, one answer each, in order. A modal
// window with no answer waiting is recorded and rejected, so that a test never hangs on it.
class ModalAnswers {
  public:
    using Answer = std::function<void(QWidget& modal)>;

    ModalAnswers();
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    void Expect(Answer answer) { waiting_.push_back(std::move(answer)); }
    std::size_t Waiting() const { return waiting_.size(); }
    // The captions of the modal windows that came with no answer waiting.
    const QStringList& Unexpected() const { return unexpected_; }

  private:
    void Poll();

    QTimer timer_;
    std::deque<Answer> waiting_;
    QStringList unexpected_;
    QPointer<QWidget> answered_;
    int ticksSinceAnswer_ = 0;
};

// Records a message box and presses its OK button.
ModalAnswers::Answer PressOk(BoxSeen& seen);

// The ways of leaving the station editor.
enum class Leave { OkButton, EnterKey, CancelButton, EscapeKey, CloseBox };
const char* NameOf(Leave leave);

// Fills the editor's controls with `fill`, then leaves it by `leave`; records its caption.
ModalAnswers::Answer InEditor(std::function<void(TForm2& editor)> fill, Leave leave,
                              QString* caption = nullptr);

// Setting the editor's controls as the engineer does.
void TypeInto(QWidget& window, const char* edit, const QString& text);
void ChooseItem(QWidget& window, const char* list, int index);
QString ChosenText(QWidget& window, const char* list);
QString EditText(QWidget& window, const char* edit);

// The main window, shown, in a fresh current folder with no station listed.
class KorvelTest : public ::testing::Test {
  protected:
    KorvelTest();
    void TearDown() override;

    void Click(const char* button);
    void SelectLine(int row);
    void DoubleClickLine(int row);
    QStringList Lines();
    // Adds one station through the editor: `fill` sets its controls before OK.
    void AddStation(std::function<void(TForm2& editor)> fill = {});
    // Reads `bytes` as "DF1.cfg" through the Read button; the read must succeed.
    void ReadFile(const Bytes& bytes);
    // Clicks `button`, expecting exactly one message box; returns what it showed.
    BoxSeen ClickExpectingBox(const char* button);

    WorkFolder folder;
    ModalAnswers modals;
    std::unique_ptr<TForm1> form;
};
