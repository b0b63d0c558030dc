// df1host's command line: its options and operands, the usage that describes them, the usage
// errors that refuse them before anything is loaded, and the exit statuses.
#pragma once

#include <string>
#include <vector>

// Exit statuses: every item succeeded; an item failed, the libraries did not start, or a file
// could not be read or written; a usage error, with nothing loaded and nothing sent. detect gives
// its own (see detect_command.h).
inline constexpr int kAllGood = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;

// The options as given (an option's value empty when it was not), and the words that are not
// options.
struct Arguments {
    std::string folder;
    std::string driver;
    bool verbose = false;
    bool hex = false;
    bool json = false;
    bool all = false;
    std::string interval;
    std::string count;
    std::string address;  // linetest's --address
    std::string from;
    std::string csv;
    std::string bauds;
    std::string parities;
    std::string checks;
    std::string nodes;
    std::string families;
    std::vector<std::string> words;  // the command and its operands
};

// What a usage error throws, to end in main with kUsageError.
struct UsageError {
    std::string message;
};

[[noreturn]] void Usage(const std::string& message);

// The usage as --help prints it, in the platform's form of the libraries' names and with detect's
// default lists as DefaultChoices holds them.
std::string UsageText();

// Reads the command line. --help prints the usage, --version the project's version ("df1host
// 1.0.0"), and each ends df1host with kAllGood; anything else that is wrong is a usage error.
Arguments ParseArguments(int argc, char** argv);

// Refuses the options that do not belong to the command (`arguments.words[0]`).
void RefuseOptions(const Arguments& arguments);
