// The streaming writers of row_writer.h.
#include "sheet/row_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <cctype>

#include "platform/file_replacement.h"
#include "xlsx_query_part.h"

namespace sheet {
namespace {

// Once a row leaves 65,536 bytes or more in the buffer, row() writes the buffer out.
constexpr std::size_t kCsvFlushBytes = 1u << 16;
// Added in finish() to the widest measured content of a column before the 255 cap.
constexpr double kWidthMargin = 0.71;  // characters, as the sheet's best fit adds
constexpr double kBoldWidth = 1.1;     // a bold header is wider than its text

std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Lowercased so that ".CSV" and ".Xlsx" choose a writer as well.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Characters of a UTF-8 text (bytes that do not start one are not counted).
std::size_t Characters(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Collects rows as CSV text in buffer_ and writes it to the replacement file in chunks; the target
// path only changes when finish() commits.
class CsvRowWriter : public RowFileWriter {
 public:
  CsvRowWriter(std::unique_ptr<platform::FileReplacement> file, const RowFileOptions& options)
      : file_(std::move(file)), options_(options) {
    // Rows and columns before the first cell stay empty, as in the sheet.
    for (int r = 0; r < options_.firstRow; ++r) buffer_ += "\r\n";
  }
  uint64_t capacity() const override { return std::numeric_limits<uint64_t>::max(); }
  bool row(std::span<const StreamValue> values, std::string* error) override {
    // Leading commas shift the values right; with firstColumn 2, {a, b} becomes ",,a,b\r\n".
    buffer_.append(static_cast<std::size_t>(options_.firstColumn), ',');
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) buffer_ += ',';
      const StreamValue& v = values[i];
      if (v.kind == StreamValue::Kind::Text) {
        AppendCsvText(buffer_, v.text, options_.csvRaw);
      } else if (v.kind == StreamValue::Kind::Number) {
        // A number that comes with its own text is written as that text unchanged; other kinds
        // write nothing between the commas.
        if (v.text.empty()) {
          AppendCsvNumber(buffer_, v.number);
        } else {
          buffer_ += v.text;
        }
      }
    }
    buffer_ += "\r\n";
    // The || skips the write until the buffer reaches the threshold; past it, the result of the
    // write is returned.
    return buffer_.size() < kCsvFlushBytes || flush(error);
  }
  // The commit is attempted only after the last flush succeeds.
  bool finish(std::string* error) override { return flush(error) && file_->commit(error); }

 private:
  bool flush(std::string* error) {
    const bool written = file_->write(buffer_, error);
    // The buffer is emptied even when the write failed.
    buffer_.clear();
    return written;
  }
  std::unique_ptr<platform::FileReplacement> file_;
  RowFileOptions options_;
  std::string buffer_;
};

// Writes rows through libxlsxwriter in constant-memory mode into the replacement's temporary path;
// finish() sets column widths, adds the query record, closes the workbook and only then commits.
class XlsxRowWriter : public RowFileWriter {
 public:
  XlsxRowWriter(std::unique_ptr<platform::FileReplacement> file, const RowFileOptions& options)
      : file_(std::move(file)), options_(options), row_(static_cast<lxw_row_t>(options.firstRow)) {
    lxw_workbook_options settings{};
    // In this mode rows must arrive in ascending order, which row() keeps by advancing row_ once
    // per call.
    settings.constant_memory = LXW_TRUE;  // each row goes out when the next begins
    workbook_ = workbook_new_opt(file_->temporaryPath().c_str(), &settings);
    if (workbook_) sheet_ = workbook_add_worksheet(workbook_, options_.sheetName.c_str());
    if (sheet_ && options_.styleHeader) {
      bold_ = workbook_add_format(workbook_);
      format_set_bold(bold_);
      // Freezes everything above the row just below the header.
      worksheet_freeze_panes(sheet_, row_ + 1, 0);
    }
  }
  // After finish() workbook_ is null, so a workbook is closed here only when finish() was not
  // reached.
  ~XlsxRowWriter() override {
    // Closing writes the file, which is then dropped with the replacement.
    if (workbook_) workbook_close(workbook_);
  }
  // Open() checks this, because creating the workbook or the sheet may fail in the constructor.
  bool ready() const { return sheet_ != nullptr; }
  uint64_t capacity() const override { return kXlsxRows - static_cast<uint64_t>(options_.firstRow); }
  void formatColumns(std::vector<std::string> formats) override {
    columnFormats_.assign(formats.size(), nullptr);
    for (std::size_t i = 0; i < formats.size(); ++i) {
      if (formats[i].empty()) continue;
      // Formats are shared per distinct format text through formats_; an empty text leaves its
      // column without a format.
      lxw_format*& format = formats_[formats[i]];
      if (!format) {
        format = workbook_add_format(workbook_);
        format_set_num_format(format, formats[i].c_str());
      }
      columnFormats_[i] = format;
    }
  }
  void recordQuery(QueryRecord record) override { record_ = std::move(record); }
  bool row(std::span<const StreamValue> values, std::string* error) override {
    // Checked before any cell of the row is written.
    if (row_ >= kXlsxRows) return fail(error, "more rows than an .xlsx sheet holds (1,048,576)");
    if (widths_.size() < values.size()) widths_.resize(values.size(), 0);
    columns_ = std::max(columns_, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const StreamValue& v = values[i];
      const auto column = static_cast<lxw_col_t>(options_.firstColumn + static_cast<int>(i));
      lxw_error e = LXW_NO_ERROR;
      if (v.kind == StreamValue::Kind::Text) {
        // The byte check rejects text that could not fit even at four bytes a character before the
        // exact count is taken.
        if (v.text.size() > 4 * kXlsxTextLimit || Characters(v.text) > kXlsxTextLimit)
          return fail(error, "a text of more than 32,767 characters does not fit an .xlsx cell");
        // text_ is reused as the NUL-terminated string passed to the C call.
        text_.assign(v.text);
        e = worksheet_write_string(sheet_, row_, column, text_.c_str(), headerRow() ? bold_ : nullptr);
        // Header text is scaled by kBoldWidth; column formats apply only to numbers.
        if (options_.fitWidths) widths_[i] = std::max(widths_[i], TextWidth(v.text) * (headerRow() ? kBoldWidth : 1.0));
      } else if (v.kind == StreamValue::Kind::Number) {
        e = worksheet_write_number(sheet_, row_, column, v.number, i < columnFormats_.size() ? columnFormats_[i] : nullptr);
        if (options_.fitWidths) widths_[i] = std::max(widths_[i], static_cast<double>(NumberCharacters(v)));
      }
      // The first failing cell ends the call and row_ is not advanced.
      if (e != LXW_NO_ERROR) return fail(error, lxw_strerror(e));
    }
    ++row_;
    return true;
  }
  bool finish(std::string* error) override {
    for (std::size_t i = 0; i < widths_.size(); ++i) {
      // A column that was never measured keeps its default width.
      if (widths_[i] == 0) continue;
      const auto column = static_cast<lxw_col_t>(options_.firstColumn + static_cast<int>(i));
      worksheet_set_column(sheet_, column, column, std::min(255.0, widths_[i] + kWidthMargin), nullptr);
    }
    // With firstRow 0 and three rows written, row_ is 3 and the range covers rows 0 to 2.
    if (record_ && row_ > static_cast<lxw_row_t>(options_.firstRow) && columns_ > 0) {
      record_->sheet = options_.sheetName;
      record_->range = {options_.firstRow, static_cast<int>(row_) - 1, options_.firstColumn,
                        options_.firstColumn + static_cast<int>(columns_) - 1};
      // Rows past the sheet model's limits cannot be refreshed; the record
      // is kept only for a range it can hold.
      if (record_->range.valid()) {
        if (std::string why = WriteQueryPart(workbook_, {*record_}); !why.empty()) return fail(error, why);
      }
    }
    const lxw_error closed = workbook_close(workbook_);
    // Cleared so that the destructor does not close the workbook a second time.
    workbook_ = nullptr;
    if (closed != LXW_NO_ERROR) return fail(error, std::string("cannot write the file: ") + lxw_strerror(closed));
    return file_->commit(error);
  }

 private:
  static std::size_t NumberCharacters(const StreamValue& v) {
    // Text given with the number is measured as it is; otherwise the count matches an 11-digit
    // general display, with 11 as the fallback.
    if (!v.text.empty()) return v.text.size();
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.number, std::chars_format::general, 11);
    return ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 11;
  }
  bool fail(std::string* error, const std::string& why) {
    *error = file_->target().string() + ": " + why;
    return false;
  }
  // Only the first row written is a header, and only when bold styling was set up.
  bool headerRow() const { return bold_ && row_ == static_cast<lxw_row_t>(options_.firstRow); }
  std::unique_ptr<platform::FileReplacement> file_;
  RowFileOptions options_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* bold_ = nullptr;  // the header row's, when it has one
  std::map<std::string, lxw_format*> formats_;  // owned by the workbook
  std::vector<lxw_format*> columnFormats_;
  std::optional<QueryRecord> record_;
  std::size_t columns_ = 0;  // the widest row written
  lxw_row_t row_;
  std::string text_;
  std::vector<double> widths_;  // in widths of the digit 0
};

}  // namespace

std::unique_ptr<RowFileWriter> RowFileWriter::Open(const std::filesystem::path& path, const RowFileOptions& options,
                                                   std::string* error) {
  // The extension alone decides the writer, and no file is begun for an extension that is not
  // supported.
  const std::string ext = LowerExtension(path);
  if (ext != ".csv" && ext != ".xlsx") {
    *error = path.string() + ": the result is written as .xlsx or .csv";
    return nullptr;
  }
  auto file = platform::FileReplacement::Begin(path, error);
  // A failed Begin leaves its own message in error.
  if (!file) return nullptr;
  if (ext == ".csv") return std::make_unique<CsvRowWriter>(std::move(file), options);
  auto writer = std::make_unique<XlsxRowWriter>(std::move(file), options);
  if (!writer->ready()) {
    *error = "cannot write " + path.string();
    return nullptr;
  }
  return writer;
}

}  // namespace sheet
