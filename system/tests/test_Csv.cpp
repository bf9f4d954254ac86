/*
 * Exercises the CSV writer, the stream below it and the reader, by checking exact bytes or by
 * reading written cells back. Fixture tests work in a folder of their own. On the writing side
 * getStream is asked for again for each new row, because that call is where a full file gives way
 * to the next, and closing or destroying the writer flushes the last file. On the reading side the
 * file name is set first, then the file is parsed, and the table and the last error are inspected.
 */
#include "system/oxCsvFileReader.h"
#include "system/oxCsvFileWriter.h"
#include "system/oxCsvStream.h"
#include "system/oxIoDeviceStdStreamProxy.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ox::oxCsvFileReader;
using ox::oxCsvStream;
using ox::oxVariant;

class CsvFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run at the same time out of each
        // other's files.
        mFolder = std::filesystem::path(::testing::TempDir()) /
                  ("oxcsv_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same name may have left when it ended before
        // TearDown.
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string path(const std::string& name) const { return (mFolder / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is destroyed at the end of this statement, so the bytes are in the
        // file before its path is returned. Binary mode keeps CR and LF as given.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    static std::string read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Turns each cell into text, so a whole table can be compared with string literals whatever
    // types the cells have.
    static std::vector<std::vector<std::string>> texts(const oxCsvFileReader& reader)
    {
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : reader.getTable()) {
            rows.emplace_back();
            for (const oxVariant& cell : row)
                rows.back().push_back(cell.toString());
        }
        return rows;
    }

    std::filesystem::path mFolder;
};

TEST(CsvStreamWriting, QuotingSeparatorsAndLineEnds)
{
    std::stringstream bytes;
    ox::oxIoDeviceStdStreamProxy device(nullptr, &bytes);
    oxCsvStream stream(&device, ',', '"', "\r\n");
    // Cells holding the separator or the quote are quoted, with inner quotes doubled. The row end
    // is held back until another cell follows: the CR LF shows up here only because "x" comes
    // after it, and a file's last row therefore ends without one.
    stream << "a" << std::string("b,c") << "say \"hi\"" << oxCsvStream::EndOfRow() << "x";
    EXPECT_EQ(bytes.str(), "a,\"b,c\",\"say \"\"hi\"\"\"\r\nx");

    bytes.str("");
    // Setting the device starts the position over; otherwise the "x" written above would still
    // count as column 0 of its row.
    stream.setDevice(&device);
    // A null pointer writes no cell, so the column stays 0, while the empty string that follows
    // does count as a cell.
    stream << static_cast<const char*>(nullptr);
    EXPECT_EQ(stream.getNextCellColIndex(), 0u);
    // Covers the less obvious formats: a char goes out as its number, so 'A' becomes 65, and
    // doubles keep three significant digits, so 1234.5 becomes 1.23e+03.
    stream << std::string() << std::string("line\nbreak") << "cr\r" << oxCsvStream::EndOfRow()
           << oxCsvStream::EndOfRow() << 'A' << true << 1.0 / 3.0 << 1234.5 << -7 << uint64_t(18446744073709551615ull);
    // The empty row leaves no line of its own.
    EXPECT_EQ(bytes.str(), ",\"line\nbreak\",\"cr\r\"\r\n65,true,0.333,1.23e+03,-7,18446744073709551615");
    // Two row ends have been given, and the empty row counts in the index although it left no
    // line.
    EXPECT_EQ(stream.getNextCellRowIndex(), 2u);
    EXPECT_TRUE(stream.isOk());

    oxCsvStream orphan(nullptr, ',', '"', "\n");
    orphan << "a";
    EXPECT_FALSE(orphan.isOk());
}

TEST_F(CsvFiles, RotationQuotingBomAndCrLfReadBackCellForCell)
{
    std::vector<std::vector<std::string>> rows = {
        {"name", "value", "note"},
        {"plain", "1", ""},
        {"comma,inside", "quote\"inside", "multi\r\nline\nend"},
        {std::string(70000, 'w'), "\xC3\xA9t\xC3\xA9", ""},
        {"", "", "last"},
    };
    {
        // At two rows per file the five rows spread as 2, 2 and 1 over three files. The
        // 70,000-byte cell thus lands in the second row of its file, clear of the 65,535-character
        // limit on cells of the first row.
        ox::oxCsvFileWriter writer(mFolder.string(), "list", 2, ',', '"', "\r\n", true);
        for (const auto& row : rows) {
            oxCsvStream& stream = writer.getStream();
            for (const std::string& cell : row)
                stream << cell;
            stream << oxCsvStream::EndOfRow();
            EXPECT_TRUE(stream.isOk());
        }
    }
    const std::string files[] = {"list.csv", "list (1).csv", "list (2).csv"};
    std::vector<std::vector<std::string>> back;
    for (const std::string& file : files) {
        const std::string bytes = read(path(file));
        ASSERT_GE(bytes.size(), 3u) << file;
        // Each file of the series starts with its own byte order mark. The reader has to drop it,
        // or the first cell of each file would differ in the comparison below.
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF") << file;
        oxCsvFileReader reader(false);
        reader.setFileName(path(file));
        ASSERT_TRUE(reader.parseCsvFile()) << file << ": " << reader.getLastError();
        for (auto& row : texts(reader))
            back.push_back(row);
    }
    EXPECT_FALSE(std::filesystem::exists(path("list (3).csv")));
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(back[i] == rows[i]) << "row " << i; // no dump: one cell is 70,000 bytes
}

TEST_F(CsvFiles, ZeroRowsPerFileBehavesAsOneAndAMissingFolderFailsOnce)
{
    {
        ox::oxCsvFileWriter writer(mFolder.string(), "one", 0, ';', '\'', "\n", false);
        for (int i = 0; i < 2; ++i)
            writer.getStream() << i << oxCsvStream::EndOfRow();
    }
    EXPECT_EQ(read(path("one.csv")), "0");
    EXPECT_EQ(read(path("one (1).csv")), "1");

    // The writer does not create the folder, so opening the file fails, and the error shows on the
    // stream it hands out.
    ox::oxCsvFileWriter broken((mFolder / "missing").string(), "x", 10, ',', '"', "\n", false);
    oxCsvStream& stream = broken.getStream();
    stream << "a";
    EXPECT_FALSE(stream.isOk());
    EXPECT_FALSE(broken.getStream().isOk()) << "the failed file is not retried";
}

TEST_F(CsvFiles, ARowOfOneEmptyCellReadsBackAsARow)
{
    {
        ox::oxCsvFileWriter writer(mFolder.string(), "empty", 100, ',', '"', "\n", false);
        writer.getStream() << std::string() << oxCsvStream::EndOfRow();
        writer.getStream() << "a" << oxCsvStream::EndOfRow();
        writer.getStream() << "" << oxCsvStream::EndOfRow();
        writer.getStream() << ""
                           << ""
                           << "b" << oxCsvStream::EndOfRow();
        writer.getStream() << std::string() << oxCsvStream::EndOfRow();
    }
    // A lone empty cell is written as a pair of quotes, so that the row leaves something in the
    // file even at its end. The row ",,b" needs none, because its separators already show the
    // empty cells.
    EXPECT_EQ(read(path("empty.csv")), "\"\"\na\n\"\"\n,,b\n\"\"");
    oxCsvFileReader reader(false);
    reader.setFileName(path("empty.csv"));
    ASSERT_TRUE(reader.parseCsvFile());
    EXPECT_EQ(texts(reader), (std::vector<std::vector<std::string>>{{""}, {"a"}, {""}, {"", "", "b"}, {""}}));
}

TEST_F(CsvFiles, RowsLostOnAFullDiskAreReported)
{
    // Every file of the series is the full device: the rows fit in the
    // stream's buffer and are lost only when it is flushed.
    ASSERT_EQ(::symlink("/dev/full", path("full.csv").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/full", path("full (1).csv").c_str()), 0);
    ox::test::oxTestLogCapture log;
    // Searches for the whole path, so a record about "full (1).csv" is not counted for "full.csv".
    auto reported = [&](const std::string& file) {
        int count = 0;
        for (const auto& record : log.records())
            count += record.type == ox::oxLogType::CRITICAL && record.text.find(path(file)) != std::string::npos;
        return count;
    };
    {
        ox::oxCsvFileWriter writer(mFolder.string(), "full", 2, ',', '"', "\n", false);
        for (int row = 0; row < 2; ++row)
            writer.getStream() << "cell" << row << oxCsvStream::EndOfRow();
        EXPECT_TRUE(writer.isOk()) << "nothing has reached the disk yet";
        // The next row starts the next file: the first one is flushed and checked.
        writer.getStream() << "next" << oxCsvStream::EndOfRow();
        EXPECT_FALSE(writer.isOk());
        EXPECT_NE(writer.getLastError().find(path("full.csv")), std::string::npos) << writer.getLastError();
        EXPECT_EQ(reported("full.csv"), 1);
        // Closing flushes the second file, which fails in turn, so the last error now names that
        // file instead of the first one.
        EXPECT_FALSE(writer.close());
        EXPECT_NE(writer.getLastError().find(path("full (1).csv")), std::string::npos) << writer.getLastError();
        EXPECT_EQ(reported("full (1).csv"), 1);
    }
    // The writer has been destroyed by now, so this covers its destructor running after an
    // explicit close.
    EXPECT_EQ(reported("full (1).csv"), 1) << "a closed file is not reported again";

    // Closing by destruction reports what it lost as well.
    ASSERT_EQ(::symlink("/dev/full", path("gone.csv").c_str()), 0);
    {
        ox::oxCsvFileWriter writer(mFolder.string(), "gone", 10, ',', '"', "\n", false);
        writer.getStream() << "lost" << oxCsvStream::EndOfRow();
    }
    EXPECT_EQ(reported("gone.csv"), 1);

    // A healthy file closes cleanly.
    ox::oxCsvFileWriter good(mFolder.string(), "good", 10, ',', '"', "\n", false);
    good.getStream() << "kept" << oxCsvStream::EndOfRow();
    // Closed before it is read, because the row may still be in the stream's buffer.
    EXPECT_TRUE(good.close());
    EXPECT_TRUE(good.isOk());
    EXPECT_TRUE(good.getLastError().empty());
    EXPECT_EQ(read(path("good.csv")), "kept");
}

TEST_F(CsvFiles, ReadingRulesAndTypeGuessing)
{
    oxCsvFileReader reader;
    // LF and CR LF line ends are mixed in one file. Quotes inside an unquoted cell are removed, so
    // t"ex"t reads as text. The type guess takes 0x1F as 31 and accepts a decimal comma, so the
    // quoted 3,5 becomes 3.5.
    reader.setFileName(
        write("rules.csv", "a,\"b,c\",\"say \"\"hi\"\"\"\nx,,y\n\n12,0x1F,2.5,\"3,5\",t\"ex\"t\r\nx,,y,"));
    ASSERT_TRUE(reader.parseCsvFile()) << reader.getLastError();
    const auto& table = reader.getTable();
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(texts(reader)[0], (std::vector<std::string>{"a", "b,c", "say \"hi\""}));
    ASSERT_EQ(table[1].size(), 3u);
    EXPECT_EQ(table[1][1].getType(), oxVariant::INTEGER) << "an empty cell guesses as 0";
    ASSERT_EQ(table[2].size(), 1u) << "an empty line is one empty cell";
    ASSERT_EQ(table[3].size(), 5u);
    EXPECT_EQ(table[3][0], oxVariant(12));
    EXPECT_EQ(table[3][1], oxVariant(31));
    EXPECT_EQ(table[3][2], oxVariant(2.5));
    EXPECT_EQ(table[3][3], oxVariant(3.5));
    EXPECT_EQ(table[3][4], oxVariant("text"));
    EXPECT_EQ(table[4].size(), 4u) << "a final empty cell without line end is kept, as with one";
    // The fourth row is the widest with five cells; the others have three, three, one and four.
    EXPECT_EQ(reader.getMaxColumnCount(), 5u);

    // No bytes give no rows, unlike an empty line, which gives a row of one empty cell.
    reader.setFileName(write("empty.csv", ""));
    ASSERT_TRUE(reader.parseCsvFile());
    EXPECT_TRUE(reader.getTable().empty());

    reader.setFileName(path("nope.csv"));
    // The error is there before any parse, so it is setting the name that tries to open the file.
    EXPECT_EQ(reader.getLastError(), "Failed to open the file");
    EXPECT_FALSE(reader.parseCsvFile());
}

TEST_F(CsvFiles, BatchesAndErrors)
{
    oxCsvFileReader reader(false);
    reader.setFileName(write("five.csv", "1\n2\n3\n4\n5\n"));
    // Starts as true, so a parse that left it untouched would fail the check below.
    bool done = true;
    ASSERT_TRUE(reader.parseFirst(done, 2));
    EXPECT_FALSE(done);
    EXPECT_EQ(texts(reader), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
    // Each of these batches replaces the one before: the table holds 3 and 4, not 1 to 4.
    ASSERT_TRUE(reader.parseNext(done, true, 2));
    EXPECT_EQ(texts(reader), (std::vector<std::vector<std::string>>{{"3"}, {"4"}}));
    EXPECT_FALSE(done);
    // Only one row is left for a batch of two, and reaching the end sets the flag.
    ASSERT_TRUE(reader.parseNext(done, true, 2));
    EXPECT_EQ(texts(reader), (std::vector<std::vector<std::string>>{{"5"}}));
    EXPECT_TRUE(done);

    // The cell sits in the first row, where the length limit applies. The equally long cell in the
    // rotation test is in a second row and reads without error.
    reader.setFileName(write("header.csv", std::string(70000, 'h') + "\n"));
    EXPECT_FALSE(reader.parseCsvFile());
    EXPECT_EQ(reader.getLastError(), "Header cell size during parsing exceed max size of 65535 characters");

    struct Row {
        const char* name;
        std::string bytes;
        const char* error;
        size_t rowsKept;
    };
    // A two-byte lead followed by a plain "(", the first two bytes of a three-byte character at
    // the end of the file, and the encoded form of U+D800. Rows completed before the bad bytes
    // stay in the table, so "ok" is kept in the first two cases and nothing in the third.
    const Row rows[] = {
        {"malformed", "ok\n\xC3(\n", "Invalid UTF-8", 1},
        {"cut at end", "ok\nab\xE2\x82", "Not enough space", 1},
        {"surrogate", "\xED\xA0\x80\n", "Invalid code point", 0},
    };
    for (const Row& row : rows) {
        reader.setFileName(write(std::string(row.name) + ".csv", row.bytes));
        EXPECT_FALSE(reader.parseCsvFile()) << "case " << row.name;
        EXPECT_EQ(reader.getLastError(), row.error) << "case " << row.name;
        EXPECT_EQ(reader.getTable().size(), row.rowsKept) << "case " << row.name;
    }
}

TEST_F(CsvFiles, CellsLongerThanTheReadWindow)
{
    // Cells and rows that straddle the 1 MiB window keep every byte.
    std::string big;
    for (int i = 0; i < 300000; ++i)
        big += "\xE2\x82\xAC";
    // The short "h" takes the first row, because 300,000 characters would exceed the limit for a
    // cell there.
    const std::string file = write("wide.csv", "h\n\"" + big + "\",x\n");
    oxCsvFileReader reader(false);
    reader.setFileName(file);
    ASSERT_TRUE(reader.parseCsvFile()) << reader.getLastError();
    ASSERT_EQ(reader.getTable().size(), 2u);
    EXPECT_EQ(reader.getTable()[1][0].getString(), big);
    EXPECT_EQ(reader.getTable()[1][1].getString(), "x");
}

TEST_F(CsvFiles, EscapedDelimitersAnywhereInTheReadWindow)
{
    // Quoted cells full of escaped delimiters, shifted byte by byte so that
    // pairs fall on every position of the 1 MiB window's edge, with a last
    // pair cut by the end of the file.
    std::string file;
    std::vector<std::vector<std::string>> expected;
    // The file grows to 4,096 bytes past 1 MiB, so the window's edge falls among these rows.
    for (int row = 0; file.size() < (size_t(1) << 20) + 4096; ++row) {
        // The run of x from 0 to 6 varies the row length and so shifts the pairs. Row 8 has the
        // text x"8"" and is written as "x""8""""", while the second cell, four quotes in the file,
        // stands for a single one.
        const std::string text = std::string(size_t(row % 7), 'x') + "\"" + std::to_string(row) + "\"\"";
        std::string quoted;
        for (char c : text)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        file += "\"" + quoted + "\",\"\"\"\"\n";
        expected.push_back({text, "\""});
    }
    // The file stops right after an escaped pair with no closing quote, and the open cell is still
    // accepted as end".
    file += "\"end\"\"";
    expected.push_back({"end\""});
    oxCsvFileReader reader(false);
    reader.setFileName(write("escaped.csv", file));
    ASSERT_TRUE(reader.parseCsvFile()) << reader.getLastError();
    EXPECT_EQ(texts(reader), expected);

    // Escaped delimiters count once against the cell limit.
    struct Row {
        const char* name;
        std::string bytes;
        bool parses;
    };
    // Inside the enclosing quotes, 32 quote characters are 16 pairs and count as 16, just at the
    // limit; 34 make 17 and are refused.
    const Row rows[] = {
        {"sixteen escaped quotes", "a\n\"" + std::string(32, '"') + "\"\n", true},
        {"seventeen escaped quotes", "a\n\"" + std::string(34, '"') + "\"\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        oxCsvFileReader limited(false);
        limited.setCellLimits(16, 4);
        limited.setFileName(write("limits.csv", row.bytes));
        EXPECT_EQ(limited.parseCsvFile(), row.parses) << limited.getLastError();
    }
}

} // namespace

TEST_F(CsvFiles, OptInCellLimitsRefuseOversizedCellsAndRows)
{
    struct Row {
        const char* name;
        std::string bytes;
        bool limited;
        bool parses;
    };
    // The limits are 16 bytes per cell and 4 cells per row, and both values themselves still pass.
    // In "1,2,3,4," the last comma opens a fifth, empty cell, so the row is refused even without a
    // line end. The unclosed quote would otherwise take in the rest of the file as one cell.
    const Row rows[] = {
        {"a cell at the limit", "a\n" + std::string(16, 'x') + "\n", true, true},
        {"a cell one byte over", "a\n" + std::string(17, 'x') + "\n", true, false},
        {"an unclosed quote running on", "a\n\"" + std::string(40, 'x'), true, false},
        {"a row at the limit", "1,2,3,4\n", true, true},
        {"a row of one cell more, ended", "1,2,3,4,5\n", true, false},
        {"a row of one cell more, unended", "1,2,3,4,", true, false},
        {"no limits by default", "1,2,3,4,5\n" + std::string(17, 'x'), false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new reader for each case, so limits set for one row of the table do not carry over to
        // the last, which runs without them.
        oxCsvFileReader reader(false);
        if (row.limited)
            reader.setCellLimits(16, 4);
        reader.setFileName(write("limits.csv", row.bytes));
        EXPECT_EQ(reader.parseCsvFile(), row.parses);
        // A refused file must leave an error text and an accepted one must leave none.
        EXPECT_EQ(reader.getLastError().empty(), row.parses) << reader.getLastError();
    }
}
