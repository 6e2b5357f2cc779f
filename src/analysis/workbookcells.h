#pragma once

// Read access to the cells of a workbook's first sheet. The analysis reads the
// percentile workbooks through this interface; the spreadsheet library lives in
// core (XlsWorkbook). Rows and columns count from 0.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tv {

class WorkbookCells {
public:
    virtual ~WorkbookCells() = default;
    // nullopt when the cell is empty, not a number, or cannot be read.
    virtual std::optional<double> number(int row, int column) const = 0;
    // The text of a cell (UTF-8); an empty cell gives an empty text, a number its
    // shortest decimal form; nullopt when the cell cannot be read.
    virtual std::optional<std::string> text(int row, int column) const = 0;
};

// Opens a workbook; nullptr when it cannot be opened.
using WorkbookOpener = std::function<std::unique_ptr<WorkbookCells>(const std::filesystem::path&)>;

} // namespace tv
