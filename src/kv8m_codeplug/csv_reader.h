#pragma once
#include <QByteArrayView>
#include <QtGlobal>
#include <string>
#include <vector>

namespace kv8m {

// The one CSV reader of the program (address books and channel lists): RFC 4180
// records over bytes in memory, read without copying.
//
// Fields are separated by commas; a field in double quotes may hold commas and
// line breaks, and a doubled quote inside it stands for one quote. Like the
// common CSV readers: a line ends at LF, CR LF or CR; a blank line is a record
// without cells; a quote inside an unquoted field is data; text after a closing
// quote joins the field.
//
// The input may come in pieces: a reader made with `complete` false holds back
// a record that reaches the end of its bytes (need_more() then says so, and
// position() is where that record starts), so the caller can read on and start
// a new reader there.
class CsvReader {
public:
    CsvReader(const char* begin, const char* end, bool complete = true, qint64 records_before = 0);

    // The next record's cells: views of the input, or of the reader's own storage
    // for a quoted cell with doubled quotes (valid until the next call). False at
    // the end of the bytes. Throws kv8m::Error when complete input ends inside a
    // quoted field (the rest of the file would otherwise vanish into one cell).
    bool next(std::vector<QByteArrayView>& cells);

    // Whether the last next() stopped at an incomplete record.
    bool need_more() const { return _need_more; }
    // Where the next record starts.
    const char* position() const { return _p; }
    // Number of the record last returned, counted from 1 over the whole input.
    qint64 record() const { return _record; }

private:
    bool _read_record(std::vector<QByteArrayView>& cells);

    const char* _p;
    const char* const _end;
    const bool _complete;
    bool _need_more = false;
    qint64 _record;
    // Quoted cells with doubled quotes, unescaped: (cell, offset in _unescaped).
    std::vector<std::pair<size_t, size_t>> _stored;
    std::string _unescaped;
};

}  // namespace kv8m
