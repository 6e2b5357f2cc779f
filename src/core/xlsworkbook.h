#pragma once

// A legacy spreadsheet (.xls) opened for reading its first sheet, e.g. the
// percentile workbooks of the normative sets.

#include "analysis/workbookcells.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tv {

class XlsWorkbook : public WorkbookCells {
public:
    // nullptr when the file is missing, not a workbook, or has no sheet.
    static std::unique_ptr<XlsWorkbook> open(const std::filesystem::path& path);
    ~XlsWorkbook() override;

    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    std::optional<double> number(int row, int column) const override;
    std::optional<std::string> text(int row, int column) const override;

    unsigned rows() const { return rows_; }
    unsigned columns() const { return columns_; }

    // The opener the analysis takes.
    static WorkbookOpener opener();

    // Only open() can make the key, so a workbook always holds an open handle.
    class Key {
        friend class XlsWorkbook;
        Key() = default;
    };
    XlsWorkbook(Key, const void* handle) : handle_(handle) {}

private:

    const void* handle_ = nullptr;
    unsigned rows_ = 0;
    unsigned columns_ = 0;
};

} // namespace tv
