#pragma once

#include "data/SlotMap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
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

// The file's bytes: every line "label,value" CR LF in code page 932. A field
// that would not read back as itself when written bare (a comma or line
// break in it, blanks at either end, a leading double quote) is written in
// double quotes, as the reader accepts it.
std::variant<QByteArray, WriteRefusal> Encode(const SlotTexts &labels, const SlotTexts &values);

// How a field must be written to read back as itself.
enum class FieldForm { Bare, Quoted, Impossible };
FieldForm FormOf(QStringView field);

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
