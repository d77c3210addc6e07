#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// The FM broadcast block of the codeplug image: receiver settings and 16 named preset
// areas of 16 frequencies each. The codeplug reader and writer carry the block through
// untouched; only the FM editor decodes and re-encodes it with the classes below.
namespace kv8m {

inline constexpr int FM_DATA_SIZE = 1024;
inline constexpr int FM_HEADER_SIZE = 5;
inline constexpr int FM_PRESET_SIZE = 48;
inline constexpr int FM_PRESET_COUNT = 16;
inline constexpr int FM_NAME_SIZE = 16;
inline constexpr int FM_FREQ_COUNT = 16;
inline constexpr int FM_FREQ_SIZE = 2;
inline constexpr double FM_FREQ_MIN = 76.0;   // MHz, included
inline constexpr double FM_FREQ_MAX = 108.0;  // MHz, included

struct FMPreset {
    int index = 0;
    QString name;                                                   // at most 16 characters
    QList<double> frequencies = QList<double>(FM_FREQ_COUNT, 0.0);  // MHz, 0.0 = empty

    // Cuts the name to 16 characters and the frequency list to exactly 16 (padding with 0.0).
    static FMPreset make(FMPreset fields);
};

struct FMSettings {
    int mode = 0;              // 0 frequency mode, 1 channel mode
    int standby = 0;           // 1 receiver on standby
    int selected_area = 0;     // 0..15
    int selected_channel = 0;  // 0..15
    int scan_mode = 0;         // 0 carrier stop, 1 scan all
    QList<FMPreset> presets = default_presets();

    // Pads the preset list with empty presets (index = place) or cuts it to exactly 16.
    static FMSettings make(FMSettings fields);
    static QList<FMPreset> default_presets();
};

class FMParser {
public:
    // Decodes a block of up to 1,024 bytes; a shorter block reads as if padded with 0xFF.
    static FMSettings parse(const QByteArray& data);

private:
    static FMPreset _parse_preset(const char* data, int index);
    static QString _decode_name(const char* data);
    static double _decode_frequency(const char* data);
};

class FMSerializer {
public:
    // The 1,024-byte block; reserved bytes are 0xFF.
    static QByteArray serialize(const FMSettings& settings);

private:
    static void _serialize_preset(const FMPreset& preset, char* dest);
    static QByteArray _encode_name(const QString& name);
    static void _encode_frequency(double mhz, char* dest);
};

}  // namespace kv8m
