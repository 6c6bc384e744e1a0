// org.norvane.calc.RowWriter: a saved query run through the row source
// (libnvrows.so, norvane_rows.h) straight into the cells of a Calc sheet, a
// block of rows per setDataArray call. The command in Python chooses the
// query and answers its dialogs; the rows themselves never pass through
// Python, which costs more than the office's own writing of the cells.
//
// The writer is an XJob. execute() takes these arguments:
//   Library          the row source's path (the one the Python side loaded)
//   Query            the query file
//   ParameterNames, ParameterValues   one value per parameter
//   Sheet            the sheet (XCellRange)
//   FirstRow, FirstColumn   the cell the rows start at
//   LastRow          the last row the rows may fill
//   StopAtLastRow    true: the run ends there (a selection); false: rows
//                    past it are counted as left out (the sheet's end)
//   Columns          columns placed at most
//   BlockRows        rows written per call
//   TextLimit        characters of a text at most
//   Listener         an XJob told of events, each an "Event" with its
//                    values; its answer true stops the run:
//                      Columns (Headers, Options): before the first row
//                      Block (Rows): rows placed so far, after each block
//                      Message (Kind, Text): a message for the person
// and returns Result (norvane_rows.h), Rows, RowsLeftOut, TextsCut,
// Options and Width (the columns placed).
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/task/XJob.hpp>
#include <cppuhelper/factory.hxx>
#include <cppuhelper/implbase2.hxx>
#include <cppuhelper/implementationentry.hxx>
#include <cppuhelper/supportsservice.hxx>

#include "norvane_rows.h"

namespace {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using rtl::OString;
using rtl::OUString;
using Values = std::initializer_list<css::beans::NamedValue>;

constexpr char kImplementation[] = "org.norvane.calc.RowWriterImpl";
constexpr char kService[] = "org.norvane.calc.RowWriter";

OUString FromUtf8(const char* text, size_t length) {
  return OUString(text, static_cast<sal_Int32>(length), RTL_TEXTENCODING_UTF8);
}

OString ToUtf8(const OUString& text) { return OUStringToOString(text, RTL_TEXTENCODING_UTF8); }

css::lang::IllegalArgumentException Missing(const char* name) {
  return css::lang::IllegalArgumentException("RowWriter: no argument " + OUString::createFromAscii(name), nullptr, 0);
}

// The named arguments of execute().
class Arguments {
 public:
  explicit Arguments(const Sequence<css::beans::NamedValue>& values) : values_(values) {}

  template <typename T>
  T get(const char* name) const {
    for (const auto& value : values_) {
      T result{};
      if (value.Name.equalsAscii(name) && (value.Value >>= result)) return result;
    }
    throw Missing(name);
  }

  // A list of texts as UTF-8; from Python a tuple arrives as a sequence of
  // anys, from elsewhere it may be a sequence of strings.
  std::vector<OString> texts(const char* name) const {
    std::vector<OString> out;
    for (const auto& value : values_) {
      Sequence<OUString> strings;
      Sequence<Any> anys;
      if (!value.Name.equalsAscii(name)) continue;
      if (value.Value >>= strings) {
        for (const OUString& text : strings) out.push_back(ToUtf8(text));
        return out;
      }
      if (value.Value >>= anys) {
        for (const Any& any : anys) {
          OUString text;
          if (!(any >>= text)) break;
          out.push_back(ToUtf8(text));
        }
        if (out.size() == static_cast<size_t>(anys.getLength())) return out;
      }
    }
    throw Missing(name);
  }

 private:
  const Sequence<css::beans::NamedValue>& values_;
};

Sequence<css::beans::NamedValue> Named(Values values) {
  return Sequence<css::beans::NamedValue>(values.begin(), static_cast<sal_Int32>(values.size()));
}

Any Event(const Reference<css::task::XJob>& listener, Values values) {
  return listener->execute(Named(values));
}

bool AsksToStop(const Any& answer) {
  bool stop = false;
  return (answer >>= stop) && stop;
}

// One run: the row source's callbacks place its rows into the sheet.
class Run {
 public:
  explicit Run(const Arguments& arguments)
      : sheet_(arguments.get<Reference<css::table::XCellRange>>("Sheet")),
        listener_(arguments.get<Reference<css::task::XJob>>("Listener")),
        firstRow_(arguments.get<sal_Int32>("FirstRow")),
        lastRow_(arguments.get<sal_Int32>("LastRow")),
        firstColumn_(arguments.get<sal_Int32>("FirstColumn")),
        maxColumns_(std::max(arguments.get<sal_Int32>("Columns"), 0)),
        blockRows_(std::max(arguments.get<sal_Int32>("BlockRows"), 1)),
        stopAtLastRow_(arguments.get<bool>("StopAtLastRow")),
        nextRow_(firstRow_) {}

  nv_callbacks callbacks() {
    return nv_callbacks{this, &Run::Columns, &Run::Row, &Run::Message, nullptr};
  }

  // Writes what is left; a fault inside a callback comes out here, after
  // the row source has returned.
  bool finish() {
    const bool stop = flush();
    if (fault_) std::rethrow_exception(fault_);
    return stop;
  }

  sal_Int32 width() const { return width_; }
  sal_Int64 leftOut() const { return leftOut_; }

 private:
  // Every callback keeps exceptions out of the row source's C frames.
  template <typename F>
  int Guarded(F&& f) {
    if (fault_) return 1;
    try {
      return f() ? 1 : 0;
    } catch (...) {
      fault_ = std::current_exception();
      return 1;
    }
  }

  static int Columns(void* context, const nv_column* columns, size_t count, int options) {
    auto& run = *static_cast<Run*>(context);
    return run.Guarded([&] {
      Sequence<OUString> headers(static_cast<sal_Int32>(count));
      auto* out = headers.getArray();
      for (size_t i = 0; i < count; ++i) {
        const char* name = columns[i].name ? columns[i].name : "";
        out[i] = FromUtf8(name, std::strlen(name));
      }
      run.width_ = static_cast<sal_Int32>(std::min<size_t>(count, static_cast<size_t>(run.maxColumns_)));
      const bool stop = AsksToStop(Event(run.listener_, {{"Event", Any(OUString("Columns"))},
                                                         {"Headers", Any(headers)},
                                                         {"Options", Any(sal_Int32(options))}}));
      if (!stop && (options & NV_QUERY_COLUMN_HEADERS) && run.width_ > 0) {
        Sequence<Any> row(run.width_);
        std::transform(headers.begin(), headers.begin() + run.width_, row.getArray(),
                       [](const OUString& h) { return Any(h); });
        run.write(run.nextRow_, Sequence<Sequence<Any>>(&row, 1));
        ++run.nextRow_;
      }
      return stop;
    });
  }

  static int Row(void* context, const nv_value* values, size_t count) {
    auto& run = *static_cast<Run*>(context);
    return run.Guarded([&] {
      Sequence<Any> row(run.width_);
      Any* cells = row.getArray();
      for (sal_Int32 i = 0; i < run.width_; ++i) {
        cells[i] = static_cast<size_t>(i) < count ? Cell(values[i]) : Any(OUString());
      }
      run.block_.push_back(std::move(row));
      return static_cast<sal_Int32>(run.block_.size()) >= run.blockRows_ && run.flush();
    });
  }

  static void Message(void* context, int kind, const char* text) {
    auto& run = *static_cast<Run*>(context);
    run.Guarded([&] {
      const char* t = text ? text : "";
      Event(run.listener_, {{"Event", Any(OUString("Message"))},
                            {"Kind", Any(sal_Int32(kind))},
                            {"Text", Any(FromUtf8(t, std::strlen(t)))}});
      return false;
    });
  }

  // A number, a text, or an empty text where the row source gives no value.
  static Any Cell(const nv_value& value) {
    if (value.kind == NV_VALUE_NUMBER && std::isfinite(value.number)) return Any(value.number);
    if (value.kind == NV_VALUE_TEXT && value.text) return Any(FromUtf8(value.text, value.length));
    return Any(OUString());
  }

  // Places the gathered rows that fit; true ends the run (the selection is
  // full, or the listener says stop). Past the sheet's end the rows are
  // only counted.
  bool flush() {
    if (block_.empty()) return false;
    const auto gathered = static_cast<sal_Int32>(block_.size());
    const sal_Int32 room = std::max(lastRow_ - nextRow_ + 1, 0);
    const sal_Int32 placed = std::min(room, gathered);
    if (placed > 0 && width_ > 0) write(nextRow_, Sequence<Sequence<Any>>(block_.data(), placed));
    nextRow_ += placed;
    block_.clear();
    if (gathered > room) {
      if (stopAtLastRow_) return true;
      leftOut_ += gathered - placed;
    }
    return AsksToStop(Event(listener_, {{"Event", Any(OUString("Block"))}, {"Rows", Any(nextRow_ - firstRow_)}}));
  }

  void write(sal_Int32 row, const Sequence<Sequence<Any>>& rows) {
    const auto area = sheet_->getCellRangeByPosition(firstColumn_, row, firstColumn_ + width_ - 1,
                                                     row + rows.getLength() - 1);
    Reference<css::sheet::XCellRangeData>(area, css::uno::UNO_QUERY_THROW)->setDataArray(rows);
  }

  Reference<css::table::XCellRange> sheet_;
  Reference<css::task::XJob> listener_;
  sal_Int32 firstRow_, lastRow_, firstColumn_, maxColumns_, blockRows_;
  bool stopAtLastRow_;
  sal_Int32 nextRow_;
  sal_Int32 width_ = 0;
  sal_Int64 leftOut_ = 0;
  std::vector<Sequence<Any>> block_;
  std::exception_ptr fault_;
};

// The row source, loaded from where the Python side found it; the office
// holds it already, so this only counts one more user.
class RowSource {
 public:
  explicit RowSource(const OUString& path) : handle_(dlopen(ToUtf8(path).getStr(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_) run_ = reinterpret_cast<decltype(run_)>(dlsym(handle_, "nv_run_query"));
    if (!run_) throw css::uno::RuntimeException("RowWriter: " + path + " cannot be loaded");
  }
  ~RowSource() {
    if (handle_) dlclose(handle_);
  }
  RowSource(const RowSource&) = delete;
  RowSource& operator=(const RowSource&) = delete;

  int run(const nv_run_request& request, const nv_callbacks& callbacks, nv_run_report& report) const {
    return run_(&request, &callbacks, &report);
  }

 private:
  void* handle_;
  int (*run_)(const nv_run_request*, const nv_callbacks*, nv_run_report*) = nullptr;
};

Sequence<css::beans::NamedValue> RunInto(const Arguments& arguments) {
  const RowSource source(arguments.get<OUString>("Library"));
  const OString query = ToUtf8(arguments.get<OUString>("Query"));
  const std::vector<OString> names = arguments.texts("ParameterNames");
  const std::vector<OString> values = arguments.texts("ParameterValues");
  if (names.size() != values.size()) {
    throw css::lang::IllegalArgumentException("RowWriter: a value for each parameter", nullptr, 0);
  }
  std::vector<nv_parameter> parameters;
  for (size_t i = 0; i < names.size(); ++i) parameters.push_back({names[i].getStr(), values[i].getStr()});
  const nv_run_request request{query.getStr(), parameters.data(), parameters.size(), 0,
                               static_cast<size_t>(std::max(arguments.get<sal_Int32>("TextLimit"), 0))};
  Run run(arguments);
  const nv_callbacks callbacks = run.callbacks();
  nv_run_report report{};
  int result = source.run(request, callbacks, report);
  if (run.finish() && result == NV_ROWS_OK) result = NV_ROWS_STOPPED;
  return Named({{"Result", Any(sal_Int32(result))},
          {"Rows", Any(sal_Int64(report.rows))},
          {"RowsLeftOut", Any(sal_Int64(report.rows_left_out) + run.leftOut())},
          {"TextsCut", Any(sal_Int64(report.texts_cut))},
          {"Options", Any(sal_Int32(report.options))},
          {"Width", Any(run.width())}});
}

OUString SAL_CALL ImplementationName() { return OUString::createFromAscii(kImplementation); }
Sequence<OUString> SAL_CALL ServiceNames() {
  const OUString name = OUString::createFromAscii(kService);
  return Sequence<OUString>(&name, 1);
}

class RowWriter : public cppu::WeakImplHelper2<css::task::XJob, css::lang::XServiceInfo> {
 public:
  Any SAL_CALL execute(const Sequence<css::beans::NamedValue>& arguments) override {
    return Any(RunInto(Arguments(arguments)));
  }
  OUString SAL_CALL getImplementationName() override { return ImplementationName(); }
  sal_Bool SAL_CALL supportsService(const OUString& name) override { return cppu::supportsService(this, name); }
  Sequence<OUString> SAL_CALL getSupportedServiceNames() override { return ServiceNames(); }
};

Reference<css::uno::XInterface> SAL_CALL Create(const Reference<css::uno::XComponentContext>&) {
  return static_cast<cppu::OWeakObject*>(new RowWriter);
}

const cppu::ImplementationEntry kEntries[] = {
    {Create, ImplementationName, ServiceNames, cppu::createSingleComponentFactory, nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0}};

}  // namespace

extern "C" SAL_DLLPUBLIC_EXPORT void* component_getFactory(const char* implementation, void* serviceManager,
                                                            void* registryKey) {
  return cppu::component_getFactoryHelper(implementation, serviceManager, registryKey, kEntries);
}
