// The INI reader and writer on files in a temporary folder.
#include "foundation/IniFile.h"

#include "LogCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Each test works on its own file in a new folder. The file does not exist until a test or the
// writer creates it.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Built from tmp, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string file = tmp.filePath(QStringLiteral("provision.ini")).toStdString();

    void write(const std::string& text)
    {
        // Opened without text mode, so line ends reach the disk exactly as given. The file is
        // closed on return, before the INI functions open it.
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string read() const
    {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return f.readAll().toStdString();
    }
    // Reads through the C interface with a buffer filled with '#', so bytes that the reader did
    // not set would show up in the compared text. Unlike the calls to the raw function, this
    // always passes a real buffer.
    std::string get(const char* section, const char* key, const char* def = "<default>", int size = 256)
    {
        std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
        IniGetString(section, key, def, buf.data(), size, file.c_str());
        return buf.data();
    }
};

// Nearly every line stands for one rule of the reader: a key before the first header, both
// separators, comments, quotes, a line without a separator and an empty value. In Quote, a
// backslash before a quote and a doubled quote both give one quote.
const char* const kSample =
    "top = 1\n"
    "; a comment = no\n"
    "[SIP]\n"
    "  Port   =   5060   ; the registrar port\n"
    "Server: pbx.example.net\n"
    "a:b=c\n"
    "Name = \"a;b\"   # quoted\n"
    "Quote = \"say \\\"hi\\\" and \"\"bye\"\"\"\n"
    "Hash = x#y\n"
    "no separator here\n"
    "# Port = 1\n"
    "Empty =\n"
    "[ Spaced ]\n"
    "k=v\n"
    "[Numbers]\n"
    "hex = 0x1F\n"
    "dec = 10\n"
    "text = abc\n"
    "neg = -42\n"
    "big = 99999999999\n"
    "float = 2.5\n"
    "yes = yes\n"
    "off = off\n"
    "T = t\n"
    "zero = 0\n";

} // namespace

TEST_F(IniFileTest, ReadsValuesWithTheLineRules)
{
    write(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"SIP", "port", "5060"},               // case-insensitive key, blanks and comment dropped
        {"sip", "Server", "pbx.example.net"},  // ':' separates when there is no '='
        {"SIP", "a:b", "c"},                   // '=' wins over an earlier ':'
        {"SIP", "Name", "a;b"},                // quoted ';' is text
        {"SIP", "Quote", "say \"hi\" and \"bye\""},
        {"SIP", "Hash", "x"},                  // unquoted '#' starts a comment
        {"SIP", "Empty", ""},
        {"SIP", "PORTS", "<default>"},         // no prefix or longer matches
        {"SIP", "Por", "<default>"},
        {"SIP", "top", "<default>"},           // keys before the first header belong to ""
        {"", "top", "1"},
        {nullptr, "top", "1"},
        {"", "Port", "<default>"},
        {" Spaced ", "k", "v"},                // blanks inside brackets are part of the name
        {"Spaced", "k", "<default>"},
        {"Missing", "k", "<default>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get(c.section, c.key), c.value) << (c.section ? c.section : "(null)") << "/" << c.key;

    // The size counts the terminating zero, so 4 leaves room for three characters.
    EXPECT_EQ(get("SIP", "Server", "", 4), "pbx") << "cut to the buffer";
    EXPECT_EQ(get("SIP", "nothing", "defaultvalue", 4), "def") << "defaults are cut the same way";
    // Known contents show whether a call with bad arguments wrote to the buffer. A null key, a
    // size of 0 and a null buffer each return 0.
    char buf[4] = "xyz";
    EXPECT_EQ(IniGetString("SIP", nullptr, "d", buf, 4, file.c_str()), 0);
    EXPECT_EQ(IniGetString("SIP", "Port", "d", buf, 0, file.c_str()), 0);
    EXPECT_STREQ(buf, "xyz") << "nothing touched";
    EXPECT_EQ(IniGetString("SIP", "Port", "d", nullptr, 4, file.c_str()), 0);
    // A missing file is treated like a missing key: the default is used, cut to the buffer, and
    // the return value is the length after cutting.
    EXPECT_EQ(IniGetString("SIP", "Port", "dflt", buf, 4, (file + ".none").c_str()), 3);
    EXPECT_STREQ(buf, "dfl");
}

TEST_F(IniFileTest, NumbersAndBooleans)
{
    write(kSample);
    const char* f = file.c_str();
    EXPECT_EQ(IniGetLong("Numbers", "hex", 7, f), 31);
    EXPECT_EQ(IniGetLong("Numbers", "dec", 7, f), 10);
    EXPECT_EQ(IniGetLong("Numbers", "text", 7, f), 0) << "not a number gives 0, not the default";
    EXPECT_EQ(IniGetLong("Numbers", "neg", 7, f), -42);
    // Too large for 32 bits: the result stops at the largest 32-bit value instead of wrapping,
    // also where long has 64 bits.
    EXPECT_EQ(IniGetLong("Numbers", "big", 7, f), 2147483647);
    EXPECT_EQ(IniGetLong("Numbers", "missing", 7, f), 7);
    // An empty value counts as missing and gives the default, whereas text that is no number gives
    // 0.
    EXPECT_EQ(IniGetLong("SIP", "Empty", 7, f), 7);
    EXPECT_FLOAT_EQ(IniGetFloat("Numbers", "float", 1.0f, f), 2.5f);
    EXPECT_FLOAT_EQ(IniGetFloat("Numbers", "missing", 1.25f, f), 1.25f);
    // The default 5 is neither true nor false, so each result shows whether the value was
    // recognised.
    EXPECT_EQ(IniGetBool("Numbers", "yes", 5, f), 1);
    EXPECT_EQ(IniGetBool("Numbers", "T", 5, f), 1);
    EXPECT_EQ(IniGetBool("Numbers", "zero", 5, f), 0);
    // "off" is not among the recognised words, so the caller's default comes back unchanged.
    EXPECT_EQ(IniGetBool("Numbers", "off", 5, f), 5);
    EXPECT_EQ(IniGetBool("Numbers", "missing", 5, f), 5);
    EXPECT_EQ(IniGetBool("Numbers", nullptr, 5, f), 5);
    EXPECT_EQ(IniGetLong("Numbers", nullptr, 7, f), 7);
}

TEST_F(IniFileTest, ListsSectionsKeysAndBrowses)
{
    write(kSample);
    char buf[64];
    std::vector<std::string> sections;
    // The functions return the length of the name, so 0 ends the loop. Keys before the first
    // header form no section in this list.
    for (int i = 0; IniGetSection(i, buf, sizeof buf, file.c_str()) > 0; ++i)
        sections.emplace_back(buf);
    EXPECT_EQ(sections, (std::vector<std::string>{"SIP", " Spaced ", "Numbers"}));
    EXPECT_EQ(IniGetSection(-1, buf, sizeof buf, file.c_str()), 0);

    std::vector<std::string> keys;
    for (int i = 0; IniGetKey("SIP", i, buf, sizeof buf, file.c_str()) > 0; ++i)
        keys.emplace_back(buf);
    // Names come in file order and in the spelling of the file. Empty is listed because the key
    // exists; the commented Port and the line without a separator are not.
    EXPECT_EQ(keys, (std::vector<std::string>{"Port", "Server", "a:b", "Name", "Quote", "Hash", "Empty"}));
    // The seven keys have the indexes 0 to 6. One past the end also empties the buffer, so no old
    // name remains in it.
    EXPECT_EQ(IniGetKey("SIP", 7, buf, sizeof buf, file.c_str()), 0);
    EXPECT_STREQ(buf, "");

    using Seen = std::vector<std::tuple<std::string, std::string, std::string>>;
    Seen seen;
    // The callback is a plain function pointer, so the lambda may capture nothing and the list
    // travels through the user pointer.
    auto collect = [](const char* s, const char* k, const char* v, void* user) {
        auto* out = static_cast<Seen*>(user);
        out->emplace_back(s, k, v);
        // The first three calls return 1 to go on and the fourth returns 0. Stopping early is no
        // failure: IniBrowse still gives 1.
        return out->size() < 4 ? 1 : 0; // stop after four
    };
    EXPECT_EQ(IniBrowse(collect, &seen, file.c_str()), 1);
    EXPECT_EQ(seen, (Seen{{"", "top", "1"}, {"SIP", "Port", "5060"}, {"SIP", "Server", "pbx.example.net"}, {"SIP", "a:b", "c"}}));
    EXPECT_EQ(IniBrowse(collect, &seen, (file + ".none").c_str()), 0);
    EXPECT_EQ(IniBrowse(nullptr, &seen, file.c_str()), 0);
}

TEST_F(IniFileTest, WritesReplaceAddAndDelete)
{
    // The steps build on each other, and each comparison shows the whole file after the changes so
    // far, so their order matters.
    const char* f = file.c_str();
    // A missing file is created.
    EXPECT_EQ(IniPutString("SIP", "Port", "5060", f), 1);
    EXPECT_EQ(read(), "[SIP]\nPort=5060\n");
    EXPECT_EQ(IniPutString("", "top", "1", f), 1);
    EXPECT_EQ(read(), "top=1\n[SIP]\nPort=5060\n") << "keys of the empty section go before the first header";
    // Section and key are found whatever their case. The key line is written anew in the caller's
    // spelling, while the header keeps its own.
    EXPECT_EQ(IniPutString("sip", "PORT", "5080", f), 1);
    EXPECT_EQ(read(), "top=1\n[SIP]\nPORT=5080\n");
    EXPECT_EQ(IniPutLong("SIP", "Expires", -300, f), 1);
    EXPECT_EQ(IniPutFloat("Audio", "Gain", 1.5f, f), 1);
    // A new section goes to the end of the file, and floats are written with six decimals.
    EXPECT_EQ(read(), "top=1\n[SIP]\nPORT=5080\nExpires=-300\n[Audio]\nGain=1.500000\n");
    EXPECT_FLOAT_EQ(IniGetFloat("Audio", "Gain", 0, f), 1.5f);

    // Values that need quotes read back as written.
    const char* values[] = {"a;b", "say \"hi\"", "ends with blank ", " starts", "x#y", ""};
    for (const char* v : values) {
        EXPECT_EQ(IniPutString("SIP", "V", v, f), 1) << v;
        EXPECT_EQ(get("SIP", "V"), v);
    }
    // A null value deletes the key; with a null key as well, the call below removes the section
    // with its header.
    EXPECT_EQ(IniPutString("SIP", "V", nullptr, f), 1);
    EXPECT_EQ(get("SIP", "V"), "<default>");
    EXPECT_EQ(IniPutString("Audio", nullptr, nullptr, f), 1);
    EXPECT_EQ(read(), "top=1\n[SIP]\nPORT=5080\nExpires=-300\n");
    EXPECT_EQ(IniPutString("SIP", nullptr, nullptr, f), 1);
    EXPECT_EQ(read(), "top=1\n");
    // Deleting what is not there changes nothing.
    EXPECT_EQ(IniPutString("None", "k", nullptr, f), 1);
    EXPECT_EQ(read(), "top=1\n");
}

TEST_F(IniFileTest, KeepsCommentsAndAddsMissingLineEnd)
{
    // The last line has no line end, so a key added to B would run into y=2 unless the writer ends
    // that line first.
    write("; head\n[A]\nx=1 ; note\n\n[B]\ny=2");
    EXPECT_EQ(IniPutString("A", "z", "3", file.c_str()), 1);
    EXPECT_EQ(IniPutString("B", "w", "4", file.c_str()), 1);
    EXPECT_EQ(IniPutString("C", "v", "5", file.c_str()), 1);
    // The new key z goes directly before the next header and so after the blank line. Comments and
    // the other lines stay as they were.
    EXPECT_EQ(read(), "; head\n[A]\nx=1 ; note\n\nz=3\n[B]\ny=2\nw=4\n[C]\nv=5\n");
}

TEST_F(IniFileTest, EqualValueLeavesTheFileUntouched)
{
    // The writer compares the value and not the text of the line: 5060 is equal despite the blanks
    // and the comment.
    write("[SIP]\nPort = 5060 ; keep this layout\n");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ::chmod(file.c_str(), 0400); // a write would have to replace the file
    EXPECT_EQ(IniPutString("SIP", "Port", "5060", file.c_str()), 1);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A rewrite through a temporary copy would put a new file in place, even of a read-only one,
    // because renaming depends on the rights of the folder. The same inode number rules that out.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(read(), "[SIP]\nPort = 5060 ; keep this layout\n");
}

TEST_F(IniFileTest, FailedWriteKeepsTheOriginal)
{
    write("[SIP]\nPort=5060\n");
    // A folder where the temporary copy would go: it cannot be created.
    const std::string temp = file.substr(0, file.size() - 1) + "~";
    ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
    LogCapture log;
    // The writer puts the new text into a temporary copy first. It fails there, before the
    // original has been touched.
    EXPECT_EQ(IniPutString("SIP", "Port", "5080", file.c_str()), 0);
    EXPECT_EQ(read(), "[SIP]\nPort=5060\n");
    ASSERT_FALSE(log.entries().empty());
    EXPECT_EQ(log.entries().front().first, QStringLiteral("IniPutString"));
    // A file that cannot be created reports failure too.
    const std::string inFolder = temp + "/sub/new.ini";
    // The folder "sub" does not exist, so there is no place for the new file.
    EXPECT_EQ(IniPutString("SIP", "Port", "5080", inFolder.c_str()), 0);
}

TEST_F(IniFileTest, LineBreaksCannotInjectKeys)
{
    write("[SIP]\nPort=5060\n");
    LogCapture log;
    // Written as it is, the value would add a line of its own with a second key. The call is
    // refused as a whole instead of being shortened.
    EXPECT_EQ(IniPutString("SIP", "Name", "x\nPassword=stolen", file.c_str()), 0);
    // The same holds for names: a break in the section name would add a header.
    EXPECT_EQ(IniPutString("SIP\n[Evil]", "Name", "x", file.c_str()), 0);
    EXPECT_EQ(read(), "[SIP]\nPort=5060\n");
    EXPECT_EQ(log.entries().size(), 2u);
}

TEST_F(IniFileTest, PermissionsOfTheFileSurviveARewrite)
{
    write("[SIP]\nPort=5060\n");
    ::chmod(file.c_str(), 0600);
    // Saving puts a new file in place of the old one, so the rights have to be carried over or
    // they would follow the defaults of the process.
    EXPECT_EQ(IniPutString("SIP", "Port", "5080", file.c_str()), 1);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The temporary copy has the last letter of the name replaced by '~', here "provision.in~",
    // and must be gone after success.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file.substr(0, file.size() - 1) + "~")));
}

namespace {

TEST_F(IniFileTest, LongLinesAreReadWholeOrSkippedWholeNeverInPieces)
{
    // The tail of a long line was once read as a line of its own: here it
    // would have been the key Password.
    const std::string note = "Note=" + std::string(506, 'n') + "Password=stolen\n";
    // Label has a second '=' after 600 letters, which belongs to the value. Label2 has no line end
    // before "[Evil]", so the bracket is just the tail of the same over-long line.
    write("[SIP]\n" + note + "Label=" + std::string(600, 'v') + "=x\nLabel2=" + std::string(70000, 'h') +
          "[Evil]\nPort=5060\n");
    EXPECT_EQ(get("SIP", "Password"), "<default>");
    EXPECT_EQ(get("SIP", "Note", "", 1024), std::string(506, 'n') + "Password=stolen");
    EXPECT_EQ(get("SIP", "Label", "", 1024), std::string(600, 'v') + "=x");
    EXPECT_EQ(get("SIP", "Label2"), "<default>") << "an over-long line is skipped whole";
    EXPECT_EQ(get("SIP", "Port"), "5060") << "the next line is read as usual";
    char section[64];
    // Index 0 is SIP, so index 1 would be the section made from the tail.
    EXPECT_EQ(IniGetSection(1, section, sizeof section, file.c_str()), 0) << "the tail is no header";

    std::vector<std::pair<std::string, std::string>> keys;
    // The parser is given text directly here, with an over-long line between two good ones and no
    // line end after the last.
    const std::string text = "a=1\n" + std::string(70000, 'z') + "=2\nb=3";
    // Returning true asks for the next key. The names come with an empty section, hence the
    // leading slash in the expected list.
    IniParseText(text, [&](const std::string& s, const std::string& k, const std::string& v) {
        keys.emplace_back(s + "/" + k, v);
        return true;
    });
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::string>>{{"/a", "1"}, {"/b", "3"}}));
}

TEST_F(IniFileTest, WriterRefusesLinesTheReaderCouldNotReadAndCopesWithATildeName)
{
    write("[SIP]\nPort=5060\n");
    LogCapture log;
    // The reader skips a line of this length, so a stored value could never be read back. The
    // writer refuses it and leaves the file alone.
    EXPECT_EQ(IniPutString("SIP", "Label", std::string(70000, 'x').c_str(), file.c_str()), 0);
    EXPECT_EQ(read(), "[SIP]\nPort=5060\n");
    EXPECT_EQ(IniPutString("SIP", "Label", std::string(1000, 'x').c_str(), file.c_str()), 1);
    EXPECT_EQ(get("SIP", "Label", "", 2048), std::string(1000, 'x'));

    // A file whose name ends in '~' is rewritten through another name.
    file = tmp.filePath(QStringLiteral("backup.ini~")).toStdString();
    write("[SIP]\nPort=5060\n");
    EXPECT_EQ(IniPutString("SIP", "Port", "5080", file.c_str()), 1);
    EXPECT_EQ(read(), "[SIP]\nPort=5080\n");
    // Nothing may be left under the longer name either.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file + "~")));
}

} // namespace
