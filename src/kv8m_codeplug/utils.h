#pragma once
// Where each radio flash region lives in the codeplug image, and the two rules
// that find the live copy of the configuration block and of each zone page on
// radios whose ZELK firmware keeps two copies.
//
// The rules read through any device that offers
//   std::optional<QByteArray> read_spi_region(qint64 address, qint64 size)
// (the serial link, or a stand-in in tests), so this module needs no serial port.
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/flash_map.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

namespace kv8m {

inline constexpr const char* BETA41_MAGIC_TEXT = "QMRB";

// The image area a region is read into and written from.
struct ImageArea {
    int offset;
    int length;
};

// The codeplug image area of a flash region, or nothing for regions that hold no
// part of the codeplug (calibration, call log, messages, schedules) and unknown names.
std::optional<ImageArea> region_image_area(const QString& name);

// The regions written when no list is given: the FM block and the DTMF names excluded.
QStringList default_write_regions();

// The eight regions a codeplug read or write offers, in their order:
// main_settings, channels, contacts, groups, dmr_keys, zones, fm_settings, dtmf_names.
QStringList codeplug_regions();

// A text from outside as a message quotes it: whole up to 300 characters (more than
// any field holds), else its first 250, "..." and how long it is, so that a cell or
// name of a megabyte does not become a line of a megabyte.
QString text_excerpt(const QString& text);

// ": why", when the device can say why its last read failed (the serial link can).
template <class Device>
QString read_problem_suffix(const Device& uart_device) {
    if constexpr (requires { uart_device.last_read_problem(); }) {
        const QString problem = uart_device.last_read_problem();
        if (!problem.isEmpty()) return QStringLiteral(": ") + problem;
    }
    return {};
}

// Flash address of the live configuration block and whether its marker was found,
// or nothing when a marker could not be read (refused, damaged, not answered): only
// a marker that was read and differs counts as missing. Bank 0 wins when both carry
// the marker (bank 1 is then not read).
template <class Device>
std::optional<std::pair<std::uint32_t, bool>> detect_settings_bank(Device& uart_device) {
    const QByteArray magic(BETA41_MAGIC_TEXT);
    const std::pair<std::uint32_t, std::uint32_t> banks[] = {{SETTINGS_BANK0_ADDR, BANK0_MAGIC_OFFSET},
                                                             {SETTINGS_BANK1_ADDR, BANK1_MAGIC_OFFSET}};
    for (int bank = 0; bank < 2; ++bank) {
        const std::optional<QByteArray> marker = uart_device.read_spi_region(banks[bank].second, 4);
        if (!marker) {
            diag_line(QStringLiteral("Could not read the layout marker of settings bank %1 at 0x%2")
                          .arg(bank)
                          .arg(QStringLiteral("%1").arg(banks[bank].second, 6, 16, QChar(u'0')).toUpper()) +
                      read_problem_suffix(uart_device));
            return std::nullopt;
        }
        if (*marker == magic) return std::pair{banks[bank].first, true};
    }
    return std::pair{SETTINGS_BANK0_ADDR, false};
}

// Which copy of a zone page to read, from its two markers (absent: not read).
bool zone_page_uses_b(const std::optional<QByteArray>& marker_a, const std::optional<QByteArray>& marker_b);

// The zone region with each 4 KiB page taken from its live copy, or nothing when a
// read failed, a marker read as well as a page read: a marker that could not be read
// is not a missing one, and taking the other copy for it would read a stale page.
//
// A marker sits in the last block of its page, so that block is read whole: the
// chosen copy's last block is then already here, and a page costs five block reads
// (both marker blocks and the first three of the live copy) instead of six.
template <class Device>
std::optional<QByteArray> read_zone_region_ab(Device& uart_device, std::uint32_t base_address, std::uint32_t size) {
    constexpr std::uint32_t LAST_BLOCK = ZONE_AB_MARKER_OFFSET / 1024 * 1024;  // offset of the marker's block
    constexpr std::uint32_t IN_BLOCK = ZONE_AB_MARKER_OFFSET - LAST_BLOCK;
    QByteArray out;
    out.reserve(size);
    for (std::uint32_t a = base_address; a < base_address + size; a += ZONE_PAGE_SIZE) {
        std::optional<QByteArray> last_blocks[2];
        std::optional<QByteArray> markers[2];
        for (int copy = 0; copy < 2; ++copy) {
            const std::uint32_t block = a + (copy ? ZONE_AB_BANK_OFFSET : 0) + LAST_BLOCK;
            last_blocks[copy] = uart_device.read_spi_region(block, ZONE_PAGE_SIZE - LAST_BLOCK);
            if (!last_blocks[copy]) {
                diag_line(QStringLiteral("Could not read the marker of zone page %1 (%2 copy) at 0x%3")
                              .arg((a - base_address) / ZONE_PAGE_SIZE)
                              .arg(QChar(copy ? u'B' : u'A'))
                              .arg(QStringLiteral("%1").arg(block + IN_BLOCK, 6, 16, QChar(u'0')).toUpper()) +
                          read_problem_suffix(uart_device));
                return std::nullopt;
            }
            markers[copy] = last_blocks[copy]->mid(IN_BLOCK, 8);
        }
        const int live = zone_page_uses_b(markers[0], markers[1]) ? 1 : 0;
        const std::uint32_t page = a + (live ? ZONE_AB_BANK_OFFSET : 0);
        const std::optional<QByteArray> data = uart_device.read_spi_region(page, LAST_BLOCK);
        if (!data) return std::nullopt;
        out += *data;
        out += *last_blocks[live];
    }
    return out;
}

}  // namespace kv8m
