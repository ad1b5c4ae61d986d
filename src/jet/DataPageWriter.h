// Putting rows on data pages and taking them off again. Works on a page buffer the caller got from
// Pager::modify(); the page layout (header, slot table, rows packed from the end) is described in
// jet4-format.md §4.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Bytes.h"
#include "DataPage.h"
#include "Result.h"

namespace jet {

// Most slots we put on one page: a row pointer has one byte for the slot.
constexpr std::uint16_t kMaxSlotsPerPage = 255;

// A fresh data page owned by `owner` (a tdef page, or format::kLvalOwner).
void initDataPage(std::uint8_t* page, std::uint32_t owner);

// Contiguous bytes left between the slot table and the lowest row, after one more slot entry.
std::size_t roomForNewRow(const std::uint8_t* page);

// Appends `row` in a new slot at the bottom of the packed rows and charges the free-space field.
// The caller has checked roomForNewRow(); returns the slot number. `flags` go into the slot
// (format::kSlotDeleted for the target of an overflow row, which only its pointer reaches).
Result<std::uint8_t> addRowToPage(std::uint8_t* page, const std::uint8_t* row, std::size_t size,
                                  std::uint16_t flags = 0);

// The longest row slot `slot` can take in place: its own bytes and the page's free room.
Result<std::size_t> roomInPlace(const std::uint8_t* page, std::uint16_t slot);
// Gives the slot new bytes, longer or shorter, and `flags` (format::kSlotOverflow when the bytes are
// a pointer to the row's new place); the rows below it move so the page stays packed and every
// slot keeps its number. The caller has checked roomInPlace().
Result<void> replaceRow(std::uint8_t* page, std::uint16_t slot, const std::uint8_t* row, std::size_t size,
                        std::uint16_t flags);

// Marks the slot deleted and gives its bytes back: the rows below it move up so the page stays
// packed, and the slot keeps its number with a zero-length span flagged 0xC000, as Access leaves it.
Result<void> deleteRowFromPage(std::uint8_t* page, std::uint16_t slot);
// The same for the target of an overflow row, whose slot carries the deleted flag while it lives.
Result<void> deleteOverflowTarget(std::uint8_t* page, std::uint16_t slot);

}  // namespace jet
