#pragma once

#include "data/SlotMap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <bitset>
#include <optional>
#include <variant>

// The text of a record as the bytes of a data file, and back: how each field
// is written so that the reader gives it back unchanged, and which character
// set a file's bytes are in.
namespace RecordText {

// Why a record cannot be written: the first slot (in file order, label
// before value) whose field no form of the file can carry.
struct WriteRefusal {
    enum class Reason {
        Unencodable, // a character without a code page 932 form
        Uncarriable, // a field needs quotes to read back but holds a double quote, or holds NUL
    };
    Reason Why = Reason::Unencodable;
    int Slot = -1;
    bool InLabel = false;
    QString Character; // the first character that cannot be written
};

// The file's bytes: every line "label,value" CR LF in code page 932. A
// field is written bare, as typed text has always been written and as the
// machine reads it (blanks at its end included, which the reader drops), and
// in double quotes only when it arrived quoted (quotedLabels, quotedValues)
// or cannot be written bare at all: a comma or line break in it, a blank or
// a double quote at its start.
std::variant<QByteArray, WriteRefusal> Encode(const SlotTexts &labels, const SlotTexts &values,
                                              const std::bitset<SlotMap::SlotCount> &quotedLabels = {},
                                              const std::bitset<SlotMap::SlotCount> &quotedValues = {});

// How a field is written (arrivedQuoted: it was read in double quotes).
enum class FieldForm { Bare, Quoted, Impossible };
FieldForm FormOf(QStringView field, bool arrivedQuoted = false);

// The text of the fields a reader collected (joined by NUL bytes). A file
// saved as UTF-8 by a text editor (with a byte order mark, or valid UTF-8
// holding a sequence of three bytes or more) is read as UTF-8, with the JIS
// forms of a few characters folded to the forms code page 932 reads back;
// anything else as code page 932. nullopt when the bytes are neither.
struct Decoded {
    QString Text;
    bool FromUtf8 = false;
};
std::optional<Decoded> Decode(QByteArrayView fields);

} // namespace RecordText
