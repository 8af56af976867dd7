// Tests of the NMEA sentence parser, its field readers and the sentence table.
#include "protocols/nmea/NmeaSentence.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{

// "$" + body + "*HH" with the right checksum, written independently of the code under test.
std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    // The XOR covers the body only, without '$' and '*'. The cast matters where char is signed: a
    // negative value would set bits above the low eight and push the index sum >> 4 past the end
    // of the digits.
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    const char* const hex = "0123456789ABCDEF";
    return "$" + body + "*" + hex[sum >> 4] + hex[sum & 0x0F];
}

// Rounds an expected value the way a field of single precision does, since 545.4 as a float is not
// 545.4 as a double. Values such as 5.5 or 226.0 are exact in both and are compared directly.
double Single(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

// The reference sentence for several tests. Its last two fields are empty, which is why the
// differential age and station are expected to be 0.
const char* const kGga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

} // namespace

TEST(NmeaSentence, GgaVectorParsesEveryField)
{
    NmeaSentenceRecord record;
    ASSERT_EQ(ParseNmeaSentence(kGga, &record), NmeaParsePosition);
    EXPECT_EQ(record.type, NmeaTypeGga);
    EXPECT_EQ(record.checksum, 0x47);
    // Get answers only for the body type that the last parse stored and gives null for the others,
    // so the pointer is checked before use.
    const NmeaGgaRecord* gga = record.Get<NmeaGgaRecord>();
    ASSERT_NE(gga, nullptr);
    // The members run year, month, a third one left at 0, day, hour, minute, second, milliseconds.
    // A GGA sentence has no date, so the first four stay 0.
    EXPECT_EQ(gga->time, (platform::SystemTime{0, 0, 0, 0, 12, 35, 19, 0}));
    EXPECT_DOUBLE_EQ(gga->latitudeDeg, 48.1173);
    EXPECT_EQ(gga->latitudeLetter, 'N');
    // 31 minutes are 0.51666666... degrees; cut after seven decimals this ends in 6, where
    // rounding would give 7.
    EXPECT_DOUBLE_EQ(gga->longitudeDeg, 11.5166666);
    EXPECT_EQ(gga->longitudeLetter, 'E');
    EXPECT_EQ(gga->gpsQuality, 1);
    EXPECT_EQ(gga->satellitesUsed, 8);
    EXPECT_EQ(gga->hdop, 0.8999999761581421); // single precision, exactly
    EXPECT_EQ(gga->altitude, Single(545.4));
    EXPECT_EQ(gga->altitudeUnit, 'M');
    EXPECT_EQ(gga->geoidSeparation, Single(46.9));
    EXPECT_EQ(gga->separationUnit, 'M');
    EXPECT_EQ(gga->differentialAgeS, 0.0);
    EXPECT_EQ(gga->differentialStationId, 0);
    // Other bodies are not answered.
    EXPECT_EQ(record.Get<NmeaRmcRecord>(), nullptr);
}

TEST(NmeaSentence, ResultCodes)
{
    std::string changed = kGga;
    // Index 10 is the fourth digit of the time. The stated checksum remains 47, while changing '5'
    // to '6' makes the real one 44.
    changed[10] = '6';                                                    // 123619
    std::string lowerHex = Sentence("GPGSA,A,3,,,,,,,,,,,,,1.0,1.0,1.8"); // *3B
    ASSERT_NE(lowerHex.find_first_of("ABCDEF", lowerHex.size() - 2), std::string::npos)
        << "vector must carry a hexadecimal letter";
    // Changes only the two checksum digits. Their value stays right, so the refusal shows that
    // lower-case digits are not accepted.
    for (auto i = lowerHex.size() - 2; i < lowerHex.size(); ++i)
        if (lowerHex[i] >= 'A' && lowerHex[i] <= 'F')
            lowerHex[i] = static_cast<char>(lowerHex[i] - 'A' + 'a');
    const std::string noChecksum = std::string(kGga).substr(0, std::string(kGga).find('*'));

    struct Case
    {
        std::string text;
        // Without a record the address is not looked up, so even an unknown sentence with a sound
        // checksum gives 3.
        int withoutRecord;
        // With a record the address is looked up as well: known types give their own positive
        // code, unknown ones -1.
        int withRecord;
        // 99 left in place means that parsing stopped before it touched the record. A lookup that
        // fails does write to it and leaves NmeaTypeUnknown.
        std::int32_t recordType; // type after a parse with a record, starting from 99
    };
    const Case cases[] = {
        {kGga, 3, 1, NmeaTypeGga},
        {changed, -3, -3, 99},
        {lowerHex, -3, -3, 99},
        {noChecksum, -2, -2, 99},
        {noChecksum + "*4", -2, -2, 99},                // one digit only
        {noChecksum + "*4,", -2, -2, 99},               // not alphanumeric
        {Sentence("GPGGAX,1"), 3, -1, NmeaTypeUnknown}, // 7 characters: only the lookup fails
        {Sentence("PSRF150,1"), -1, -1, 99},            // 8 characters with '$': too long before any lookup
        {Sentence("GPXYZ,1"), 3, -1, NmeaTypeUnknown},
        {Sentence("gpgga,1"), 3, -1, NmeaTypeUnknown}, // the address comparison is case-sensitive
        {"$GPGGA,1$GPGGA,2*00", -2, -2, 99},           // a '$' before the '*'
        {Sentence("PTRK,CFG_R,09"), 3, 3, NmeaTypePtrk},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNmeaSentence(c.text, nullptr), c.withoutRecord);
        NmeaSentenceRecord record;
        record.type = 99;
        EXPECT_EQ(ParseNmeaSentence(c.text, &record), c.withRecord);
        EXPECT_EQ(record.type, c.recordType);
    }
    // The cast selects the form that takes a character pointer; null text has its own result code.
    EXPECT_EQ(ParseNmeaSentence(static_cast<const char*>(nullptr), nullptr), NmeaParseNoText);
}

TEST(NmeaSentence, ChecksumFieldAndAppend)
{
    EXPECT_EQ(FindNmeaChecksumField(kGga), static_cast<int>(std::string(kGga).find('*')));
    EXPECT_EQ(FindNmeaChecksumField("*47"), -1); // the first character is not examined
    std::uint8_t sum = 0;
    // The last argument is the index of the '*'. A single digit after it is not enough for a
    // match, yet the sum over the characters between '$' and '*' is still handed out.
    EXPECT_FALSE(VerifyNmeaChecksum("$A*4", sum, 2));
    EXPECT_EQ(sum, 'A');

    // An exact fit: 11 characters of text, 5 for "*hh\r\n" and the closing NUL make 17. The
    // returned 16 does not count the NUL.
    char buffer[17] = "$PTRK,1,2,3";
    EXPECT_EQ(AppendNmeaChecksum(buffer, 11, sizeof buffer), 16u);
    EXPECT_STREQ(buffer, (Sentence("PTRK,1,2,3") + "\r\n").c_str());
    // 13 + 5 + 1 would need 19 bytes. Failure is reported as 0, and the text must come back
    // without a half-written checksum.
    char tight[16] = "$PTRK,1,2,3,4";
    EXPECT_EQ(AppendNmeaChecksum(tight, 13, sizeof tight), 0u); // no room for "*hh\r\n" and NUL
    EXPECT_STREQ(tight, "$PTRK,1,2,3,4");

    // Tag texts cannot split or end the sentence they are put into.
    EXPECT_EQ(MakeNmeaFieldText(std::string("a,b*c$d\r\ne\0f", 12)), "a b c d  e f");
    // The comma, star, dollar sign, CR and LF each turn into a space. Left in, the comma would
    // shift the number to another field and the star would end the data early.
    const std::string tag = "PTRK,TAG," + MakeNmeaFieldText("x,*$\r\n") + ",0001";
    NmeaSentenceRecord record;
    ASSERT_EQ(ParseNmeaSentence(Sentence(tag), &record), NmeaParseOther);
    EXPECT_EQ(record.Get<NmeaPtrkRecord>()->Command(), "TAG");

    std::string text = "$GPZDA,120000.00,01,02,2003,00,00*00";
    // The second argument says where the data end, so the old "*00" is overwritten and not
    // followed by a second checksum.
    AppendNmeaChecksum(text, text.find('*'));
    EXPECT_EQ(text, Sentence("GPZDA,120000.00,01,02,2003,00,00") + "\r\n");
}

// Positions: degrees plus minutes / 60, in 1e-7 degrees truncated (worked by hand); a number field or
// a hemisphere that gives no position gives none, never 0.
TEST(NmeaSentence, LatLonReader)
{
    constexpr NmeaAxis kLat = NmeaAxis::Latitude;
    constexpr NmeaAxis kLon = NmeaAxis::Longitude;
    struct Case
    {
        const char* fields;
        // The axis sets both the limit and the permitted letters: 18000.0 is a valid longitude but
        // no latitude, and N or S beside a longitude is refused.
        NmeaAxis axis;
        // In units of 1e-7 degree, where 180 degrees are 1800000000 and still fit 32 bits. Extra
        // digits are cut towards zero on both sides: 11 degrees 31 minutes west is -115166666, not
        // -115166667.
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"4807.038,N", kLat, 481173000},
        {"01131.000,W", kLon, -115166666},
        {"4807.038,S", kLat, -481173000},
        {",N", kLat, std::nullopt},
        {",", kLat, std::nullopt},
        {"18000.0,E", kLon, 1800000000},
        {"17959.9999,W", kLon, -1799999983},
        {"9000.000,S", kLat, -900000000},
        {"48,N", kLat, 480000000},   // two characters: degrees only
        {"4807,N", kLat, 481166666}, // no point
        // Any number of decimals: 48 + 7.038123456 / 60 = 48.1173020576.
        {"4807.038123456,N", kLat, 481173020},
        {"01131.000123456,E", kLon, 115166687},
        {"4807.0381234567890,N", kLat, 481173020},
        // Beyond the globe, or minutes of 60 or more.
        {"18059.9999,W", kLon, std::nullopt},
        {"18100.0,E", kLon, std::nullopt},
        {"18100.000,W", kLon, std::nullopt},
        {"9107.038,N", kLat, std::nullopt},
        {"9000.001,N", kLat, std::nullopt},
        {"18000.0,N", kLat, std::nullopt},
        {"4860.0,N", kLat, std::nullopt},
        {"4860.000,N", kLat, std::nullopt},
        {"00060.0,E", kLon, std::nullopt},
        // A hemisphere that is not the axis's letter, or none beside a number.
        {"4807.038,", kLat, std::nullopt},
        {"4807.038,X", kLat, std::nullopt},
        {"4807.038,E", kLat, std::nullopt},
        {"4807.038,n", kLat, std::nullopt},
        {"4807.038,NN", kLat, std::nullopt},
        {"01131.000,N", kLon, std::nullopt},
        {"01131.000,", kLon, std::nullopt},
        // Not numbers.
        {"180.5e99,E", kLon, std::nullopt},
        {"12.5e99,N", kLat, std::nullopt},
        {"-100.5,N", kLat, std::nullopt},
        {"|4807.|038,N", kLat, std::nullopt},
        {"48-07.038,N", kLat, std::nullopt},
        {"4807..038,N", kLat, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fields);
        // The extra field shows where the reader stopped. A refused position must consume its
        // number and letter too, or the fields after it would be read one place off.
        const std::string text = std::string(c.fields) + ",next";
        std::size_t pos = 0;
        EXPECT_EQ(ReadNmeaLatLon(text, pos, c.axis), c.value);
        EXPECT_EQ(text.substr(pos), "next"); // both fields consumed
    }
}

TEST(NmeaSentence, TimeAndDateReaders)
{
    struct TimeCase
    {
        const char* field;
        // Fractions are cut to milliseconds, never rounded up: .08 is 80, .0059 is 5 and .9999999
        // stays 999, so the second does not change. Second 60 is accepted, as in a leap second,
        // and 61 is not.
        std::optional<platform::SystemTime> time;
    };
    const TimeCase times[] = {
        {"123519,", platform::SystemTime{0, 0, 0, 0, 12, 35, 19, 0}},
        // The digits after the point are a fraction of a second, whatever their number.
        {"235959.5,", platform::SystemTime{0, 0, 0, 0, 23, 59, 59, 500}},
        {"105025.80,", platform::SystemTime{0, 0, 0, 0, 10, 50, 25, 800}},
        {"105025.08,", platform::SystemTime{0, 0, 0, 0, 10, 50, 25, 80}},
        {"235959.805,", platform::SystemTime{0, 0, 0, 0, 23, 59, 59, 805}},
        {"235959.0059,", platform::SystemTime{0, 0, 0, 0, 23, 59, 59, 5}},
        {"235959.9999999,", platform::SystemTime{0, 0, 0, 0, 23, 59, 59, 999}},
        {"235959.,", platform::SystemTime{0, 0, 0, 0, 23, 59, 59, 0}},
        {"120000.5", platform::SystemTime{0, 0, 0, 0, 12, 0, 0, 500}}, // the last field of a text
        {"120000.5x", std::nullopt},
        {"1235,", std::nullopt},
        {",", std::nullopt},
        // Stray characters and values out of range make no time.
        {"12|3519,", std::nullopt},
        {"126519,", std::nullopt},
        {"240000,", std::nullopt},
        {"235960,", platform::SystemTime{0, 0, 0, 0, 23, 59, 60, 0}},
        {"235961,", std::nullopt},
        {"123519.5x,", std::nullopt},
        {"123519 ,", std::nullopt},
        {"123519:5,", std::nullopt},
    };
    for (const auto& c : times)
    {
        SCOPED_TRACE(c.field);
        std::size_t pos = 0;
        EXPECT_EQ(ReadNmeaTime(c.field, pos), c.time);
        // Holds for refused fields as well: the reader moves past the whole field and its comma,
        // or to the end of the text when no comma follows.
        EXPECT_EQ(pos, std::string(c.field).size());
    }

    struct DateCase
    {
        const char* field;
        // Two-digit years are spread over two centuries: 80 gives 1980 and 24 gives 2024. The day
        // is tested against the month and the leap year, so 290296 is a date and 290295 is not.
        std::optional<platform::SystemTime> date;
    };
    const DateCase dates[] = {
        {"230394,", platform::SystemTime{1994, 3, 0, 23}},
        {"230324,", platform::SystemTime{2024, 3, 0, 23}},
        {"230380,", platform::SystemTime{1980, 3, 0, 23}},
        {"290200,", platform::SystemTime{2000, 2, 0, 29}}, // 2000 is a leap year
        {"290296,", platform::SystemTime{1996, 2, 0, 29}},
        {"310124,", platform::SystemTime{2024, 1, 0, 31}},
        {"301124,", platform::SystemTime{2024, 11, 0, 30}},
        // Days that are not in the calendar.
        {"300294,", std::nullopt},
        {"290295,", std::nullopt},
        {"310494,", std::nullopt},
        {"310924,", std::nullopt},
        // Six digits only: an eight-digit year or a seventh digit is no date of this field.
        {"23031994,", std::nullopt},
        {"23032024", std::nullopt},
        {"2303101,", std::nullopt},
        {",", std::nullopt},
        {"2303,", std::nullopt},
        {"320394,", std::nullopt},
        {"000394,", std::nullopt},
        {"231394,", std::nullopt},
        {"230094,", std::nullopt},
        {"23o394,", std::nullopt},
        {"2303 94,", std::nullopt},
    };
    for (const auto& c : dates)
    {
        SCOPED_TRACE(c.field);
        std::size_t pos = 0;
        EXPECT_EQ(ReadNmeaDate(c.field, pos), c.date);
    }
}

TEST(NmeaSentence, SimpleReaders)
{
    const std::string text = "12,-7x,,3.25,A,,ABCDEFGHIJK,ABCDEFGHIJKL*5";
    // Each reader takes one field and moves pos on, so the calls below follow the order of the
    // fields and cannot be rearranged.
    std::size_t pos = 0;
    EXPECT_EQ(ReadNmeaInt(text, pos), 12);
    EXPECT_EQ(ReadNmeaInt(text, pos), std::nullopt); // stray characters make no number
    // The empty third field gives no number, the same answer as the malformed one before it.
    EXPECT_EQ(ReadNmeaInt(text, pos), std::nullopt);
    EXPECT_EQ(ReadNmeaFloat(text, pos), 3.25);
    EXPECT_EQ(ReadNmeaChar(text, pos), 'A');
    EXPECT_EQ(ReadNmeaChar(text, pos), ' ');
    // The limit of 12 includes room for a terminator: 11 characters fit. The next field has 12 and
    // comes back empty instead of shortened, but it is still consumed.
    EXPECT_EQ(ReadNmeaText(text, pos, 12), "ABCDEFGHIJK");
    EXPECT_EQ(ReadNmeaText(text, pos, 12), "");
    // The data end at the '*': the readers stay on it and every further field is empty, never the
    // checksum's digits.
    EXPECT_EQ(pos, text.find('*'));
    EXPECT_EQ(NmeaFieldAdvance(text, pos), 0u);
    EXPECT_EQ(ReadNmeaInt(text, pos), std::nullopt);
    EXPECT_EQ(ReadNmeaFloat(text, pos), std::nullopt);
    EXPECT_EQ(ReadNmeaChar(text, pos), ' ');
    EXPECT_EQ(pos, text.find('*'));
    // The last field of a text without a '*' is read whole.
    const std::string open = "7,12";
    // Position 2 is just behind the first comma, at the start of "12".
    pos = 2;
    EXPECT_EQ(ReadNmeaInt(open, pos), 12);
    EXPECT_EQ(ReadNmeaInt(open, pos), std::nullopt); // past the end every field is empty
    // A position beyond the end is tolerated and gives length 0.
    EXPECT_EQ(NmeaFieldAdvance(open, open.size() + 5), 0u);
}

TEST(NmeaSentence, EmptyGgaKeepsFieldsInPlace)
{
    NmeaSentenceRecord record;
    // An empty fix is not an error: the result is the same 1 as for a full one, and the quality of
    // 0 is what tells them apart.
    ASSERT_EQ(ParseNmeaSentence(Sentence("GPGGA,,,,,,0,00,99.99,,,,,,"), &record), 1);
    const NmeaGgaRecord* gga = record.Get<NmeaGgaRecord>();
    ASSERT_NE(gga, nullptr);
    EXPECT_EQ(gga->time, platform::SystemTime{});
    EXPECT_EQ(gga->latitudeDeg, 0.0);
    // The letters fall back to N and E when the fields are empty, unlike the altitude unit below,
    // which becomes a space.
    EXPECT_EQ(gga->latitudeLetter, 'N');
    EXPECT_EQ(gga->longitudeDeg, 0.0);
    EXPECT_EQ(gga->longitudeLetter, 'E');
    EXPECT_EQ(gga->gpsQuality, 0);
    EXPECT_EQ(gga->satellitesUsed, 0);
    EXPECT_EQ(gga->hdop, Single(99.99));
    EXPECT_EQ(gga->altitude, 0.0);
    EXPECT_EQ(gga->altitudeUnit, ' ');
    EXPECT_EQ(gga->differentialStationId, 0);
}

TEST(NmeaSentence, ShortSentenceParsesWithoutError)
{
    NmeaSentenceRecord record;
    // Fields missing at the end are read as empty ones, so a sentence cut short but with a sound
    // checksum still counts as parsed.
    ASSERT_EQ(ParseNmeaSentence(Sentence("GPGGA,123519"), &record), 1);
    EXPECT_EQ(record.Get<NmeaGgaRecord>()->time.second, 19);
    ASSERT_EQ(ParseNmeaSentence(Sentence("GPGSV"), &record), 2); // no comma at all
}

TEST(NmeaSentence, GsvBlocks)
{
    struct Case
    {
        std::string body;
        // Worked out from the header, not from the fields present: satellites in view less four
        // for each earlier sentence, kept within 0 to 4. Sentence 3 of 9 satellites gives 9 - 8 =
        // 1, sentence 4 gives 9 - 12, so 0, and sentence 0 of 2 gives 2 + 4 = 6, so 4.
        std::uint16_t blocks;
    };
    const Case cases[] = {
        {"GPGSV,3,1,09,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45", 4},
        {"GPGSV,3,3,09,25,40,083,46", 1},
        {"GPGSV,3,4,09", 0},
        {"GPGSV,1,0,02,25,40,083,46", 4}, // sentence number 0: clamped to 4
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        NmeaSentenceRecord record;
        ASSERT_EQ(ParseNmeaSentence(Sentence(c.body), &record), 2);
        EXPECT_EQ(record.Get<NmeaGsvRecord>()->blockCount, c.blocks);
    }

    NmeaSentenceRecord record;
    // 10 satellites less the 8 of two earlier sentences leave 2 blocks. The second has no angles,
    // which tests that its signal value stays in its own place.
    ASSERT_EQ(ParseNmeaSentence(Sentence("GPGSV,3,3,10,25,40,083,46,07,,,38"), &record), 2);
    const NmeaGsvRecord* gsv = record.Get<NmeaGsvRecord>();
    EXPECT_EQ(gsv->sentenceCount, 3);
    EXPECT_EQ(gsv->satellitesInView, 10);
    ASSERT_EQ(gsv->blockCount, 2);
    EXPECT_EQ(gsv->satellites[0].prn, 25);
    EXPECT_EQ(gsv->satellites[0].elevationDeg, 40.0);
    EXPECT_EQ(gsv->satellites[0].azimuthDeg, 83.0);
    EXPECT_EQ(gsv->satellites[0].snrDbHz, 46);
    EXPECT_EQ(gsv->satellites[1].prn, 7);
    // An empty angle is -1 because 0 is a real elevation and a real azimuth.
    EXPECT_EQ(gsv->satellites[1].elevationDeg, -1.0);
    EXPECT_EQ(gsv->satellites[1].azimuthDeg, -1.0);
    EXPECT_EQ(gsv->satellites[1].snrDbHz, 38);
}

TEST(NmeaSentence, OtherSentenceBodies)
{
    // One record serves all the sentences here. Each parse replaces the body, so a pointer from
    // Get is used only until the next parse.
    NmeaSentenceRecord record;
    ASSERT_EQ(
        ParseNmeaSentence(Sentence("GPRMC,093802.25,A,5213.1439,N,02100.6511,W,001.5,226.0,230394,004.2,E,D"),
                          &record),
        1);
    const NmeaRmcRecord* rmc = record.Get<NmeaRmcRecord>();
    ASSERT_NE(rmc, nullptr);
    EXPECT_EQ(rmc->time, (platform::SystemTime{0, 0, 0, 0, 9, 38, 2, 250})); // ".25" is a quarter second
    EXPECT_EQ(rmc->status, 'A');
    // 52 + 13.1439 / 60 = 52.219065. The longitude below is 21 + 0.6511 / 60, cut to 21.0108516
    // and made negative by the W.
    EXPECT_DOUBLE_EQ(rmc->latitudeDeg, 52.2190650);
    EXPECT_DOUBLE_EQ(rmc->longitudeDeg, -21.0108516);
    EXPECT_EQ(rmc->longitudeLetter, 'W');
    EXPECT_EQ(rmc->speedKnots, 1.5);
    EXPECT_EQ(rmc->courseDeg, 226.0);
    EXPECT_EQ(rmc->date, (platform::SystemTime{1994, 3, 0, 23}));
    EXPECT_EQ(rmc->magneticVariationDeg, Single(4.2));
    EXPECT_EQ(rmc->variationLetter, 'E');
    EXPECT_EQ(rmc->mode, 'D');

    // GLL has its position before the time, the reverse of RMC.
    ASSERT_EQ(ParseNmeaSentence(Sentence("GPGLL,4916.45,N,12311.12,W,225444,A,A"), &record), 1);
    const NmeaGllRecord* gll = record.Get<NmeaGllRecord>();
    ASSERT_NE(gll, nullptr);
    EXPECT_DOUBLE_EQ(gll->latitudeDeg, 49.2741666);
    EXPECT_EQ(gll->longitudeLetter, 'W');
    EXPECT_EQ(gll->time.hour, 22);
    EXPECT_EQ(gll->status, 'A');
    EXPECT_EQ(gll->mode, 'A');

    ASSERT_EQ(ParseNmeaSentence(Sentence("GPGSA,,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"), &record), 2);
    const NmeaGsaRecord* gsa = record.Get<NmeaGsaRecord>();
    ASSERT_NE(gsa, nullptr);
    EXPECT_EQ(gsa->selectionMode, ','); // empty field: the separator itself
    EXPECT_EQ(gsa->fixType, 3);
    // All twelve places are kept, with 0 for an empty one, so a satellite's index is its place in
    // the sentence.
    EXPECT_EQ(std::vector<std::uint16_t>(gsa->Prns().begin(), gsa->Prns().end()),
              (std::vector<std::uint16_t>{4, 5, 0, 9, 12, 0, 0, 24, 0, 0, 0, 0}));
    EXPECT_EQ(gsa->pdop, Single(2.5));
    EXPECT_EQ(gsa->hdop, Single(1.3));
    EXPECT_EQ(gsa->vdop, Single(2.1));

    ASSERT_EQ(ParseNmeaSentence(Sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"), &record), 1);
    const NmeaVtgRecord* vtg = record.Get<NmeaVtgRecord>();
    ASSERT_NE(vtg, nullptr);
    EXPECT_EQ(vtg->trueCourseDeg, Single(54.7));
    EXPECT_EQ(vtg->magneticCourseDeg, Single(34.4));
    EXPECT_EQ(vtg->magneticLetter, 'M');
    EXPECT_EQ(vtg->speedKnots, 5.5);
    EXPECT_EQ(vtg->knotsLetter, 'N');
    EXPECT_EQ(vtg->speedKmh, Single(10.2));
    EXPECT_EQ(vtg->kmhLetter, 'K');

    ASSERT_EQ(ParseNmeaSentence(Sentence("GPZDA,201530.00,23,03,2024,-02,30"), &record), 3);
    const NmeaZdaRecord* zda = record.Get<NmeaZdaRecord>();
    ASSERT_NE(zda, nullptr);
    EXPECT_EQ(zda->time, (platform::SystemTime{0, 0, 0, 0, 20, 15, 30, 0}));
    EXPECT_EQ(zda->date, (platform::SystemTime{2024, 3, 0, 23}));
    // The field is unsigned, so a zone of -2 is stored as 65534 and has to be converted back to
    // signed before it is used in a calculation.
    EXPECT_EQ(zda->zoneHours, static_cast<std::uint16_t>(-2));
    EXPECT_EQ(zda->zoneMinutes, 30);
}

TEST(NmeaSentence, TextFieldsKeepOnlyWhatFits)
{
    NmeaSentenceRecord record;
    ASSERT_EQ(ParseNmeaSentence(Sentence("GPDTM,W84,,0.0,N,0.0,E,-1.5,W8"), &record), 3);
    const NmeaDtmRecord* dtm = record.Get<NmeaDtmRecord>();
    ASSERT_NE(dtm, nullptr);
    // "W84" is one character too long for this field and is dropped whole, while the two
    // characters of "W8" at the end fit. A datum name is thus either complete or empty.
    EXPECT_EQ(dtm->LocalDatum(), "");
    EXPECT_EQ(dtm->localSubdivision, ' ');
    EXPECT_EQ(dtm->latitudeLetter, 'N');
    EXPECT_EQ(dtm->altitudeOffset, -1.5);
    EXPECT_EQ(dtm->ReferenceDatum(), "W8");

    struct Case
    {
        const char* body;
        std::string_view command;
        // Still read correctly after a command that was too long, as the dropped text is skipped
        // like any other field.
        std::int32_t item;
    };
    const Case cases[] = {
        {"PTRK,CFG_R,09,1,2", "CFG_R", 9},
        {"PTRK,ABCDEFGHIJK,1", "ABCDEFGHIJK", 1}, // 11 characters fit
        {"PTRK,ABCDEFGHIJKL,1", "", 1},           // 12 do not
        {"PTRK,,", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        // The record is reused, so the empty commands also show that nothing remains of the longer
        // one parsed before.
        ASSERT_EQ(ParseNmeaSentence(Sentence(c.body), &record), 3);
        EXPECT_EQ(record.Get<NmeaPtrkRecord>()->Command(), c.command);
        EXPECT_EQ(record.Get<NmeaPtrkRecord>()->item, c.item);
    }
}

TEST(NmeaSentence, SentenceTable)
{
    struct Row
    {
        std::int32_t type;
        std::string_view name;
        std::int32_t nominalLength;
        std::int32_t fieldCount;
    };
    // For types 0 to 9 the row index equals the type. The last row breaks this: its type is -2 at
    // index 10.
    const Row expected[] = {
        {0, "GPGGA", 83, 14}, {1, "GPGLL", 52, 7},        {2, "GPGSA", 68, 17},          {3, "GPGSV", 71, 19},
        {4, "GPRMC", 76, 12}, {5, "GPVTG", 43, 9},        {6, "GPZDA", 42, 6},           {7, "GPDTM", 53, 8},
        {8, "PTRK", 20, 5},   {9, "NMEA_SOURCE", 256, 1}, {-2, "NMEA_CRC_BROKEN", 0, 0},
    };
    const auto table = NmeaSentenceTable();
    // The loop below indexes both tables with the same counter, so it must not start when their
    // sizes differ.
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(table[i].type, expected[i].type);
        EXPECT_EQ(table[i].name, expected[i].name);
        EXPECT_EQ(table[i].nominalLength, expected[i].nominalLength);
        EXPECT_EQ(table[i].fieldCount, expected[i].fieldCount);
        // Only the nine real sentences can be decoded. The last two rows are names without a
        // decoder, and their address is not checked.
        EXPECT_EQ(table[i].decoder != nullptr, table[i].type >= 0 && table[i].type <= 8);
        if (table[i].decoder != nullptr)
        {
            EXPECT_EQ(table[i].address, "$" + std::string(table[i].name));
        }
        const std::string* name = NmeaSentenceNameString(table[i].type);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(*name, table[i].name);
        // Compares pointers, not texts: repeated calls must return the same string object, so
        // callers can keep the address.
        EXPECT_EQ(name, NmeaSentenceNameString(table[i].type)); // one string for the whole run
    }
    EXPECT_EQ(FindNmeaSentenceByType(6)->description, "NMEA - GPGZDA (Time and Date)");
    // Names are found in either case, whereas the parser compares addresses exactly and refuses
    // "gpgga".
    EXPECT_EQ(FindNmeaSentenceByName("gpvtg"), &table[5]);
    EXPECT_EQ(FindNmeaSentenceByName("nmea_source"), &table[9]);
    // "UNKNOWN" is a display text with no row in the table, so it cannot be looked up.
    EXPECT_EQ(FindNmeaSentenceByName("UNKNOWN"), nullptr);
    EXPECT_EQ(FindNmeaSentenceByName("CUSTOM"), nullptr);
    EXPECT_EQ(FindNmeaSentenceByType(-1), nullptr);
    EXPECT_EQ(NmeaSentenceNameString(-1), nullptr);
    EXPECT_EQ(NmeaNameNotAvailable(), "N/A");
    EXPECT_EQ(NmeaNameUnknown(), "UNKNOWN");
    EXPECT_EQ(NmeaProtocolName(), "NMEA");
}

// Random field texts with right checksums run every decoder; under the sanitizer builds this shows
// that no reader leaves its text or overflows, whatever the fields hold.
TEST(NmeaSentence, ArbitraryFieldsAreHarmless)
{
    // Commas appear four times to produce many short and empty fields. The letters allow exponents
    // and pieces of "inf" and "nan", and '*' and '$' can break up the sentence itself.
    const std::string alphabet = ",,,,*.-+0123456789eEinfaNSWAM $";
    const char* const addresses[] = {"GPGGA", "GPGLL", "GPGSA", "GPGSV", "GPRMC",
                                     "GPVTG", "GPZDA", "GPDTM", "PTRK"};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20240323);
    int parsed = 0;
    for (int round = 0; round < 20000; ++round)
    {
        // Goes through the nine addresses in turn, which gives each decoder more than 2200 texts.
        std::string body = addresses[round % 9];
        body += ',';
        const auto length = random() % 120;
        for (unsigned i = 0; i < length; ++i)
            body += alphabet[random() % alphabet.size()];
        NmeaSentenceRecord record;
        const int result = ParseNmeaSentence(Sentence(body), &record);
        // Texts with a stray '*' or '$' may be refused, so any result code in the range is
        // accepted; the point is that parsing returns.
        EXPECT_GE(result, -3);
        EXPECT_LE(result, 3);
        parsed += result > 0 ? 1 : 0;
    }
    // Guards the test itself: if nearly everything were refused early, the decoders would hardly
    // have run.
    EXPECT_GT(parsed, 1000);
}
