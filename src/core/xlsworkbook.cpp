/*
 * Wraps a FreeXL handle to read cells of a workbook's first worksheet by row and column. open
 * selects sheet 0 and caches its dimensions, which number and text use to refuse or blank
 * out-of-range cells before asking FreeXL; the destructor closes the handle.
 */
#include "core/xlsworkbook.h"

#include <freexl.h>

#include <charconv>
#include <cmath>

namespace tv {

std::unique_ptr<XlsWorkbook> XlsWorkbook::open(const std::filesystem::path& path)
{
    const void* handle = nullptr;
    // A failed open may still have produced a handle, which is closed here because no workbook
    // object will own it.
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return nullptr;
    }
    auto book = std::make_unique<XlsWorkbook>(Key{}, handle);
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Returning here drops `book`, whose destructor closes the handle.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        return nullptr;
    book->rows_ = rows;
    book->columns_ = columns;
    return book;
}

XlsWorkbook::~XlsWorkbook()
{
    if (handle_)
        freexl_close(handle_);
}

std::optional<double> XlsWorkbook::number(int row, int column) const
{
    if (row < 0 || column < 0 || static_cast<unsigned>(row) >= rows_
        || static_cast<unsigned>(column) >= columns_)
        return std::nullopt;
    FreeXL_CellValue cell;
    if (freexl_get_cell_value(handle_, static_cast<unsigned>(row), static_cast<unsigned short>(column), &cell)
        != FREEXL_OK)
        return std::nullopt;
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return static_cast<double>(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        // Infinities and NaN read as no number, the same as text or empty cells.
        if (std::isfinite(cell.value.double_value))
            return cell.value.double_value;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> XlsWorkbook::text(int row, int column) const
{
    // Negative coordinates are unreadable and give nullopt rather than an empty string.
    if (row < 0 || column < 0)
        return std::nullopt;
    // Cells beyond the used area are empty, not unreadable.
    if (static_cast<unsigned>(row) >= rows_ || static_cast<unsigned>(column) >= columns_)
        return std::string{};
    FreeXL_CellValue cell;
    if (freexl_get_cell_value(handle_, static_cast<unsigned>(row), static_cast<unsigned short>(column), &cell)
        != FREEXL_OK)
        return std::nullopt;
    switch (cell.type) {
    case FREEXL_CELL_NULL:
        return std::string{};
    case FREEXL_CELL_INT:
        return std::to_string(cell.value.int_value);
    case FREEXL_CELL_DOUBLE: {
        char buf[64];
        // to_chars gives the shortest form that reads back to the same double, e.g. 2.5 becomes
        // "2.5"; 64 bytes is ample for any double.
        const auto res = std::to_chars(buf, buf + sizeof buf, cell.value.double_value);
        return std::string(buf, res.ptr);
    }
    default:
        // Text cells and every other cell kind end here; a null text pointer reads as empty.
        return cell.value.text_value ? std::string(cell.value.text_value) : std::string{};
    }
}

WorkbookOpener XlsWorkbook::opener()
{
    // The lambda's result converts the XlsWorkbook pointer to the WorkbookCells pointer the opener
    // returns; a failed open gives nullptr.
    return [](const std::filesystem::path& path) -> std::unique_ptr<WorkbookCells> { return open(path); };
}

} // namespace tv
