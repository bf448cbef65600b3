#pragma once

#include "data/HoleTable.h"
#include "data/HoleTypeCodes.h"
#include "data/OperationData.h"
#include "data/OperationDataFile.h"
#include "data/SlotMap.h"

#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <variant>

// The hole sheet: how the record's stored text becomes the texts of the
// editing screen, and how the screen's texts become the record again. No
// widget lives here; the screen copies these texts into its controls and
// back.
namespace HoleSheet {

// Every text the editing screen shows for the record: one per slot (the
// code boxes of tools and chamfers included), and the tool and chamfer
// selectors of the 20 holes.
struct Texts {
    SlotTexts Fields;
    std::array<QString, SlotMap::HoleCount> Tools;
    std::array<QString, SlotMap::HoleCount> Chamfers;
};

// What a filling showed, and from what. Slot text that does not convert
// (a tool code that is no number, a chamfer flag that is no number, a
// length that is no number) is shown as it is stored; while the operator
// leaves it as shown, the update keeps the stored text.
struct Filling {
    Texts Shown;
    SlotTexts From;                           // the stored values the texts were made from
    std::bitset<SlotMap::SlotCount> AsStored; // shown as stored: the text did not convert
    // The codes and flags read from the tool and chamfer slots (0 where
    // none), which the record also keeps as numbers (HoleCodes, HoleFlags)
    // for whatever needs a hole's type or chamfer without reading text.
    std::array<std::int16_t, SlotMap::HoleCount> HoleCodes{};
    std::array<std::int16_t, SlotMap::HoleCount> HoleFlags{};
};

// The texts for a record. `screen` is what the controls show now: a chamfer
// switch whose slot holds a whole number other than 0 and 1 keeps its text.
Filling Fill(const SlotTexts &values, const Texts &screen);

// Why the update refused the screen: the slot to put the focus on, and the
// message for the operator.
struct Refusal {
    int Slot = -1;
    QString Message;
};

// The record's new values from the screen's texts, or the first refusal.
// All or nothing: nothing is stored when a field is refused.
// - Tools become their codes, chamfer switches 0 for "OFF" and 1 otherwise.
// - Lengths (X, Y, height, elongated length, diameter) in millimetres become
//   thousandths, capped at 3000000 (the machine's largest stored length).
//   A slot that the file leaves empty stays empty unless its row held no
//   hole when the screen was filled (tool 0 or empty), has a hole type now
//   and a number was typed into its shown field.
// - The title, the angles and the header entries are copied as typed, with
//   the input methods' JIS forms as code page 932 reads them back, and
//   written bare: blanks at the start are dropped (the reader could never
//   keep them), blanks at the end kept. Typed text with a comma, a line
//   break or a leading double quote is refused, since the file cannot carry
//   it bare.
// - A field the operator cannot see (`visible` false) never refuses: its
//   slot keeps its value when the field would be refused.
std::variant<SlotTexts, Refusal> Take(const OperationData &data, const Filling &filled, const Texts &screen,
                                      const std::bitset<SlotMap::SlotCount> &visible);

// The column of a per-hole slot: "工具", "Ｘ軸", ...; empty for other slots.
QString ColumnName(int slot);

// The hole rows of the screen's texts.
HoleTableTexts HoleRowsOf(const Texts &texts);
// "穴3 Ｘ軸" for a per-hole slot (the separator in between); empty otherwise.
QString HoleColumnName(int slot, const QString &separator = QStringLiteral(" "));
// What the operator knows a slot by: "タイトル", "穴3 の Ｘ軸", or for the
// header entries the label the file gives them.
QString SlotDescription(int slot, const SlotTexts &labels);

// The message for a failed save: the writer's own, or for a field that
// cannot be written, its slot in words and the character.
QString SaveErrorMessage(const FileError &error, const SlotTexts &labels, const QString &fileName);

// The labels of the tool selector list, in the order the screen offers them.
QStringList ToolSelectorItems();

// The chamfer switch's two texts.
inline const QString On = QStringLiteral("ON");
inline const QString Off = QStringLiteral("OFF");

} // namespace HoleSheet
