/*
 * Tests the stored export options and the LOD helpers. Options are saved to a registry key whose
 * backing file is redirected into a temporary folder, and the tests check which values come back
 * and in which byte form. The LOD checks cover which level orderings count as wrong, and the text
 * helpers are exercised under a decimal-comma locale where one is available.
 */
#include "exporter/export_options.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <limits>

#include "common/registry.h"
#include "testing/test_support.h"

namespace {

// The same key that SaveOptions and LoadOptions use, so the tests can read raw values or plant bad
// ones.
constexpr const char* kKey = "HKEY_CURRENT_USER\\Software\\Velmar Games\\Dravex\\1";

class OptionsStore : public ::testing::Test {
protected:
    TempFolder folder;
    ScopedEnv registry{"VELMAR_REGISTRY", folder.File("registry.reg")};

    RegistryKey Key() {
        std::string error;
        auto key = RegistryKey::Create(kKey, error);
        EXPECT_TRUE(key) << error;
        return *key;
    }
    void PutBinary(const char* name, std::vector<std::uint8_t> bytes) {
        std::string error;
        ASSERT_TRUE(Key().WriteBinary(name, bytes, error)) << error;
    }
    // Splits the float's bits into four bytes, low byte first, which is the form the test at 287
    // expects AutoLOD1 to be stored in.
    static std::vector<std::uint8_t> FloatBytes(float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        return {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
    }
};

// The export type is left out of the store, so a saved kExportLevel comes back as kExportNone. The
// prefix is stored as a single byte.
TEST_F(OptionsStore, SavedChoicesComeBackAndTheTypeIsNotStored) {
    ExportOptions saved;
    saved.export_type = kExportLevel;
    saved.use_lod_prefix = true;
    saved.auto_lod1 = 10.5f;
    saved.auto_lod2 = 20.0f;
    saved.auto_lod3 = -1.0f;
    SaveOptions(saved);

    ExportOptions loaded;
    LoadOptions(loaded);
    EXPECT_TRUE(loaded.use_lod_prefix);
    EXPECT_EQ(loaded.auto_lod1, 10.5f);
    EXPECT_EQ(loaded.auto_lod2, 20.0f);
    EXPECT_EQ(loaded.auto_lod3, -1.0f);
    EXPECT_EQ(loaded.export_type, kExportNone);
    EXPECT_EQ(*Key().ReadBinary("AutoLOD1"), FloatBytes(10.5f));
    EXPECT_EQ(*Key().ReadBinary("UseLODPrefix"), std::vector<std::uint8_t>{1});
}

// A DWORD where bytes are expected, a five-byte value, a NaN and a two-byte flag each count as
// missing. The LOD values then fall back to -1 and the prefix to false, whatever the struct held
// before.
TEST_F(OptionsStore, ValuesOfAnotherTypeSizeOrNoNumberReadAsMissing) {
    std::string error;
    ASSERT_TRUE(Key().WriteDword("AutoLOD1", std::bit_cast<std::uint32_t>(5.0f), error));
    PutBinary("AutoLOD2", {0, 0, 0x20, 0x41, 0});  // 10.0f and one byte too many
    PutBinary("AutoLOD3", FloatBytes(std::numeric_limits<float>::quiet_NaN()));
    PutBinary("UseLODPrefix", {1, 0});

    ExportOptions loaded;
    loaded.use_lod_prefix = true;
    loaded.auto_lod1 = loaded.auto_lod2 = loaded.auto_lod3 = 7.0f;
    LoadOptions(loaded);
    EXPECT_FALSE(loaded.use_lod_prefix);
    EXPECT_EQ(loaded.auto_lod1, -1.0f);
    EXPECT_EQ(loaded.auto_lod2, -1.0f);
    EXPECT_EQ(loaded.auto_lod3, -1.0f);
}

// Each case checks which of the two ordering errors CheckLodValues reports; -1 marks an unused
// level.
TEST(LodCheck, CasesOfTheLodDialog) {
    const struct {
        float a, b, c;
        bool lod3_before_lod2, lod4_before_lod3;
    } cases[] = {
        {-1, -1, -1, false, false},        // unused levels are exempt
        {10, 10, -1, true, false},         // equal counts as before
        {10, -1, 5, false, false},         // c is compared with b only
        {10, -1.0005f, 5, false, false},   // within 0.001 of -1: unused
        {10, -1.002f, 20, true, false},    // outside: checked
        {10, 20, 15, false, true},
        {30, 20, 10, true, true},
        {-5, -1, -1, false, false},        // a is never checked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        const LodCheck check = CheckLodValues(c.a, c.b, c.c);
        EXPECT_EQ(check.lod3_before_lod2, c.lod3_before_lod2);
        EXPECT_EQ(check.lod4_before_lod3, c.lod4_before_lod3);
    }
}

// If none of these locales exists, the test still runs in the current locale. Formatting must
// always use a dot, and parsing must refuse a comma, overflow (1e60 does not fit a float), NaN and
// infinity.
TEST(OptionText, NumbersInTheCLocaleWhateverTheProcessLocale) {
    // A locale with a decimal comma, where the system has one.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) break;
    EXPECT_EQ(FormatLodValue(-1.0f), "-1.000000");
    EXPECT_EQ(FormatLodValue(12.25f), "12.250000");
    EXPECT_EQ(ParseLodValue(" 2.5 "), 2.5f);
    EXPECT_EQ(ParseLodValue("+3"), 3.0f);
    EXPECT_EQ(ParseLodValue("1e1"), 10.0f);
    for (const char* bad : {"", "  ", "2,5", "abc", "1.0x", "1e60", "nan", "inf"})
        EXPECT_FALSE(ParseLodValue(bad)) << bad;
    // ParseLodList needs exactly three comma-separated numbers; an empty field or a fourth field
    // makes it fail.
    EXPECT_EQ(ParseLodList("10,20,-1"), (std::array<float, 3>{10, 20, -1}));
    for (const char* bad : {"10,20", "10,20,30,40", "10,,30", "a,b,c"})
        EXPECT_FALSE(ParseLodList(bad)) << bad;
    std::setlocale(LC_NUMERIC, old.c_str());
}

}  // namespace
