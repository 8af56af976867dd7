// The shared field numbers of field records (CFieldRecord keys); plug-ins read records with these numbers.
#pragma once

// Every number here is fixed: commands, configuration answers, getters, stores, log writers and plug-ins
// meet through them. Gaps between the groups are unused numbers. Each line names the value type the
// producers store (TBP second frame variant unless another producer is named); readers convert to the
// type they need, since the producers do not always agree.
namespace FieldId
{

// --- Command record (1 to 86) ---------------------------------------------------------------------------
// Filled by the command dialogs, by the configuration-answer decoders (DecodeToParams) and by the version
// request; read by the command builders (BuildFromParams) and the dialogs. 5 to 86 are the value fields of
// the receiver's configuration sections. NMEA commands and answers use 1-3, 5-13, 19-24 and 27-33.
constexpr int CommandClass = 1;   // FV_WORD: 100 get configuration, 101 set configuration, 102 control action
constexpr int Command = 2;        // FV_WORD: section addressed: 300 output, 301 control, 302 version,
                                  //          303 datum, 304 datum select, 305 position pinning
constexpr int Subsection = 3;     // FV_WORD: subsection number of the answer or request
constexpr int DataLength = 4;     // FV_WORD: data length set by the TBP answer decoders; 0 in a version
                                  //          request; nothing reads it
constexpr int ControlMode = 5;    // FV_WORD: start mode 400 to 408 (NMEA actions 400 to 405)
constexpr int ControlSleep = 6;   // FV_WORD: 600 to 602
constexpr int ControlWinMode = 7; // FV_WORD: 500 to 503
constexpr int OutputProtocol = 8; // FV_WORD: bits iioo, input and output protocol (0 NMEA, 1 TBP, 2 AGPS)
constexpr int OutputMaskCount = 9;     // FV_INT (NMEA FV_WORD): number of message masks that follow (50)
constexpr int OutputMasks = 10;        // FV_WORD_ARRAY: the 50 message masks
constexpr int OutputPort = 11;         // FV_WORD
constexpr int OutputInterval = 12;     // FV_WORD
constexpr int OutputSpeed = 13;        // FV_DWORD: port speed
constexpr int DatumDx = 14;            // FV_SHORT (first variant FV_DOUBLE)
constexpr int DatumDy = 15;            // FV_SHORT (first variant FV_DOUBLE)
constexpr int DatumDz = 16;            // FV_SHORT (first variant FV_DOUBLE)
constexpr int DatumDa = 17;            // FV_DOUBLE
constexpr int DatumDf = 18;            // FV_DOUBLE
constexpr int DatumName = 19;          // FV_STRING: up to 16 characters
constexpr int DatumSet = 20;           // FV_WORD
constexpr int DatumSelectSet = 21;     // FV_WORD
constexpr int VersionProduct = 22;     // FV_STRING: product identification (48 characters)
constexpr int VersionBaseband = 23;    // FV_WORD: baseband ID
constexpr int VersionFlash = 24;       // FV_WORD: flash device ID
constexpr int VersionTcxoFreq25C = 25; // FV_INT (second variant only)
constexpr int VersionSerial = 26;      // FV_DWORD
constexpr int VersionTbp = 27;         // FV_WORD: TBP protocol version
constexpr int VersionRfIc = 28;        // FV_SHORT (NMEA FV_INT)
constexpr int VersionRfMode = 29;      // FV_SHORT (NMEA FV_INT)
constexpr int VersionRfXcs = 30;       // FV_SHORT (NMEA FV_INT)
constexpr int VersionTcxoPpb = 31;     // FV_WORD (first variant FV_INT)
constexpr int VersionTcxoFreq = 32;    // FV_INT
constexpr int VersionNominalMclk = 33; // FV_INT (NMEA FV_LONG)
constexpr int VersionNominalMclkFraction = 34; // FV_SHORT (first variant FV_INT)
constexpr int DynMinSpeed = 35;                // FV_WORD (first variant FV_DOUBLE)
constexpr int DynMaxSpeed = 36;                // FV_WORD (first variant FV_DOUBLE)
constexpr int DynMinClimb = 37;                // FV_WORD (first variant FV_DOUBLE)
constexpr int DynMaxClimb = 38;                // FV_WORD (first variant FV_DOUBLE)
constexpr int DynMaxVelocity = 39;             // FV_WORD (first variant FV_DOUBLE)
constexpr int DynMaxAcceleration = 40;         // FV_WORD (first variant FV_DOUBLE)
constexpr int DynMaxAltitude = 41;             // FV_WORD (first variant FV_DOUBLE)
constexpr int DynMinAltitude = 42;             // FV_SHORT (first variant FV_DOUBLE)
constexpr int DynLgfPosChangeLimit = 43;       // FV_DWORD (first variant FV_DOUBLE)
constexpr int DynLgfSaveInterval = 44;         // FV_DWORD
constexpr int DynSignalStrength = 45;          // FV_SHORT
constexpr int DynTEff = 46;                    // FV_WORD
constexpr int DynCcCn0Diff = 47;               // FV_SHORT
constexpr int UserHourZone = 48;               // FV_SHORT: -11 to 12
constexpr int UserMinZone = 49;                // FV_WORD: 0, 15, 30, 45
constexpr int DebugInterval = 50;              // FV_WORD (first variant FV_DWORD)
constexpr int DebugGpioLed = 51;               // FV_WORD
constexpr int NavWeek = 52;                    // FV_WORD
constexpr int NavTow = 53;                     // FV_DWORD
constexpr int NavLgfX = 54;                    // FV_INT (first variant FV_DOUBLE)
constexpr int NavLgfY = 55;                    // FV_INT (first variant FV_DOUBLE)
constexpr int NavLgfZ = 56;                    // FV_INT (first variant FV_DOUBLE)
constexpr int NavMclkOffset = 57;              // FV_INT (first variant FV_DOUBLE)
constexpr int NavA0 = 58;                      // FV_SHORT
constexpr int NavA1 = 59;                      // FV_SHORT
constexpr int NavA2 = 60;                      // FV_SHORT
constexpr int NavA3 = 61;                      // FV_SHORT
constexpr int NavB0 = 62;                      // FV_SHORT
constexpr int NavB1 = 63;                      // FV_SHORT
constexpr int NavB2 = 64;                      // FV_SHORT
constexpr int NavB3 = 65;                      // FV_SHORT
constexpr int AlgoSbas = 66;                   // FV_WORD
constexpr int AlgoPrefilter = 67;              // FV_WORD
constexpr int AlgoRaimMode = 68;               // FV_WORD
constexpr int AlgoNavMode = 69;                // FV_WORD
constexpr int AlgoPostfilter = 70;             // FV_WORD
constexpr int AlgoEleHard = 71;                // FV_SHORT
constexpr int AlgoEleSoft = 72;                // FV_SHORT
constexpr int AlgoAltAiding = 73;              // FV_WORD
constexpr int AlgoAltAidingValue = 74;         // FV_WORD (first variant FV_DOUBLE)
constexpr int AlgoEnvironment = 75;            // FV_WORD
constexpr int AlgoIntervalEphe = 76;           // FV_WORD
constexpr int AlgoIntervalAlm = 77;            // FV_WORD
constexpr int AlgoIntervalIono = 78;           // FV_WORD
constexpr int AlgoMeasPseVar = 79;             // FV_DOUBLE
constexpr int AlgoMeasDopVar = 80;             // FV_DOUBLE
constexpr int AlgoProcessSpVar = 81;           // FV_DOUBLE
constexpr int AlgoProcessSgVar = 82;           // FV_DOUBLE
constexpr int AlgoProcessSfVar = 83;           // FV_DOUBLE
constexpr int AntennaCableLength = 84;         // FV_WORD
constexpr int PinPositionThreshold = 85;       // FV_DOUBLE (first variant only)
constexpr int PinVelocityThreshold = 86;       // FV_DOUBLE (first variant only)

// --- Satellite record (87 to 95) ------------------------------------------------------------------------
// Filled by the NMEA and TBP satellite getters; read by the sky view. Angles in degrees.
constexpr int SatPrn = 87;           // FV_WORD: PRN with the PRN flags in the high byte
constexpr int SatLatitudeDeg = 88;   // FV_DOUBLE
constexpr int SatLongitudeDeg = 89;  // FV_DOUBLE
constexpr int SatAzimuthDeg = 90;    // FV_DOUBLE
constexpr int SatElevationDeg = 91;  // FV_DOUBLE
constexpr int SatRangeM = 92;        // FV_DOUBLE: range to the user, m
constexpr int SatSnrDbHz = 93;       // FV_WORD: S/N, dB-Hz
constexpr int SatUsage = 94;         // FV_WORD: used in the fix
constexpr int SatSignalQuality = 95; // FV_WORD

// --- Ephemeris (96 to 123) and almanac (124 to 136) -----------------------------------------------------
// Filled by the TBP getters; read by the almanac and ephemeris store and the RINEX writer.
constexpr int EphPrn = 96;         // FV_WORD
constexpr int EphHealth = 97;      // FV_WORD
constexpr int EphToeWeek = 98;     // FV_WORD: GPS week of the ephemeris reference time
constexpr int EphToe = 99;         // FV_DOUBLE: ephemeris reference time, s
constexpr int EphEcc = 100;        // FV_DOUBLE: eccentricity
constexpr int EphI0 = 101;         // FV_DOUBLE: inclination, rad
constexpr int EphOmegaDot = 102;   // FV_DOUBLE: rate of right ascension, rad/s
constexpr int EphSqrtA = 103;      // FV_DOUBLE: square root of the semi-major axis
constexpr int EphOmega0 = 104;     // FV_DOUBLE: right ascension, rad
constexpr int EphOmega = 105;      // FV_DOUBLE: argument of perigee, rad
constexpr int EphM0 = 106;         // FV_DOUBLE: mean anomaly, rad
constexpr int EphAf0 = 107;        // FV_DOUBLE: clock correction, s
constexpr int EphAf1 = 108;        // FV_DOUBLE: clock correction, s/s
constexpr int EphAf2 = 109;        // FV_DOUBLE: clock correction, s/s^2
constexpr int EphGroupDelay = 110; // FV_DOUBLE: s
constexpr int EphIodc = 111;       // FV_WORD
constexpr int EphIode = 112;       // FV_WORD
constexpr int EphTocWeek = 113;    // FV_WORD
constexpr int EphToc = 114;        // FV_DOUBLE: clock reference time, s
constexpr int EphDeltaN = 115;     // FV_DOUBLE: mean motion difference, rad/s
constexpr int EphCrs = 116;        // FV_DOUBLE
constexpr int EphCrc = 117;        // FV_DOUBLE
constexpr int EphCus = 118;        // FV_DOUBLE
constexpr int EphCuc = 119;        // FV_DOUBLE
constexpr int EphCis = 120;        // FV_DOUBLE
constexpr int EphCic = 121;        // FV_DOUBLE
constexpr int EphIdot = 122;       // FV_DOUBLE: rate of inclination, rad/s
constexpr int EphFit = 123;        // FV_WORD: curve fit interval code
constexpr int AlmPrn = 124;        // FV_WORD
constexpr int AlmHealth = 125;     // FV_WORD
constexpr int AlmWna = 126;        // FV_WORD: almanac week
constexpr int AlmToa = 127;        // FV_DWORD: almanac reference time, s
constexpr int AlmEcc = 128;        // FV_DOUBLE
constexpr int AlmI0 = 129;         // FV_DOUBLE
constexpr int AlmOmegaDot = 130;   // FV_DOUBLE
constexpr int AlmSqrtA = 131;      // FV_DOUBLE
constexpr int AlmOmega0 = 132;     // FV_DOUBLE
constexpr int AlmOmega = 133;      // FV_DOUBLE
constexpr int AlmM0 = 134;         // FV_DOUBLE
constexpr int AlmAf0 = 135;        // FV_DOUBLE
constexpr int AlmAf1 = 136;        // FV_DOUBLE

// --- Fix data (146, 158 to 162, 174) --------------------------------------------------------------------
// Filled by the NMEA and TBP getters (146 also by the AGPS messages); 146 and 174 are read by the
// navigation console.
// FV_DOUBLE, m: the altitude shown for the height-above-ellipsoid setting. TBP stores the height above the
// WGS84 ellipsoid, NMEA the GGA altitude minus the geoid separation, AGPS its location's altitude.
constexpr int FixAltitudeEllipsoid = 146;
constexpr int Pdop = 158; // FV_DOUBLE
constexpr int Vdop = 159; // FV_DOUBLE
constexpr int Hdop = 160; // FV_DOUBLE
constexpr int Tdop = 161; // FV_DOUBLE
constexpr int Gdop = 162; // FV_DOUBLE
// FV_DOUBLE, m: the altitude shown for the mean-sea-level setting. TBP stores the geoid height
// (undulation) here, NMEA the GGA altitude above mean sea level.
constexpr int FixAltitudeMsl = 174;

// --- UTC and ionosphere (179 to 196) --------------------------------------------------------------------
// Filled by the TBP getters; read by the almanac and ephemeris store and the RINEX writer.
constexpr int UtcTow = 179;     // FV_DWORD: time of week of the data (-1 = not valid)
constexpr int UtcGpsWeek = 180; // FV_WORD
constexpr int UtcA0 = 181;      // FV_DOUBLE: GPS/UTC constant term, s
constexpr int UtcA1 = 182;      // FV_DOUBLE: GPS/UTC first-order term, s/s
constexpr int UtcDtLs = 183;    // FV_SHORT (first variant FV_WORD): leap seconds
constexpr int UtcTot = 184;     // FV_DWORD: UTC reference time, s
constexpr int UtcWnt = 185;     // FV_WORD: UTC reference week
constexpr int UtcWnLsf = 186;   // FV_WORD: week of the future leap second
constexpr int UtcDn = 187;      // FV_WORD: day of the future leap second
constexpr int UtcDtLsf = 188;   // FV_SHORT (first variant FV_WORD): future leap seconds
constexpr int IonoAlpha0 = 189; // FV_DOUBLE
constexpr int IonoAlpha1 = 190; // FV_DOUBLE
constexpr int IonoAlpha2 = 191; // FV_DOUBLE
constexpr int IonoAlpha3 = 192; // FV_DOUBLE
constexpr int IonoBeta0 = 193;  // FV_DOUBLE
constexpr int IonoBeta1 = 194;  // FV_DOUBLE
constexpr int IonoBeta2 = 195;  // FV_DOUBLE
constexpr int IonoBeta3 = 196;  // FV_DOUBLE

// --- Receiver internals (197 to 270, 307 to 335) --------------------------------------------------------
// Filled or read by the TBP message operations; tracking, subframe, timebase and acquisition records are
// also written out by the text log writers.

// Profiler.
constexpr int ProfDataValidity = 197;             // FV_INT (first variant FV_WORD); 0 in the second variant
constexpr int ProfCpuIdle = 198;                  // FV_DWORD, ms
constexpr int ProfCpuKernel = 199;                // FV_DWORD, ms
constexpr int ProfCpuTotal = 200;                 // FV_DWORD, ms
constexpr int ProfInterruptTimesCount = 203;      // FV_INT: entries of ProfInterruptTimes (32)
constexpr int ProfInterruptTimes = 204;           // FV_DWORD_ARRAY: interrupt execution times (32)
constexpr int ProfInterruptCallsCount = 205;      // FV_INT: entries of ProfInterruptCalls (32)
constexpr int ProfInterruptCalls = 206;           // FV_DWORD_ARRAY: interrupt execution counts (32)
constexpr int ProfTasks = 207;                    // FV_WORD: number of tasks
constexpr int ProfTaskTimesCount = 210;           // FV_INT: entries of ProfTaskTimes (20)
constexpr int ProfTaskTimes = 211;                // FV_DWORD_ARRAY: task execution times (20)
constexpr int ProfTaskCallsCount = 212;           // FV_INT: entries of ProfTaskCalls (20)
constexpr int ProfTaskCalls = 213;                // FV_DWORD_ARRAY: task execution counts (20)
constexpr int ProfTaskStackSizesCount = 214;      // FV_INT: entries of ProfTaskStackSizes (20)
constexpr int ProfTaskStackSizes = 215;           // FV_DWORD_ARRAY: task stack sizes (20)
constexpr int ProfTaskStackPeaksCount = 216;      // FV_INT: entries of ProfTaskStackPeaks (20)
constexpr int ProfTaskStackPeaks = 217;           // FV_DWORD_ARRAY: task stack peaks (20)
constexpr int ProfPeakInterruptDisable = 218;     // FV_WORD (first variant FV_DWORD): longest time disabled
constexpr int ProfPeakInterruptDisableTask = 219; // FV_STRING: task that disabled interrupts longest

// Memory access.
constexpr int MemSelection = 220; // FV_WORD: 0 X, 1 Y, 2 I
constexpr int MemAddress = 221;   // FV_DWORD: start address
constexpr int MemLength = 222;    // FV_WORD
constexpr int MemData = 223;      // FV_WORD_ARRAY

// Visibility-list entry.
constexpr int VisPrn = 224;          // FV_WORD
constexpr int VisPriority = 225;     // FV_SHORT
constexpr int VisFlags = 226;        // FV_WORD
constexpr int VisDoppler = 227;      // FV_DOUBLE
constexpr int VisDopplerUnc = 228;   // FV_SHORT
constexpr int VisDopplerDrift = 229; // FV_DOUBLE
constexpr int VisCodePhase = 230;    // FV_INT
constexpr int VisCodePhaseUnc = 231; // FV_INT
constexpr int VisStrengthDbm = 232;  // FV_SHORT: signal strength, dBm
constexpr int VisBitSync = 233;      // FV_DWORD
constexpr int VisTimeout = 234;      // FV_DWORD
constexpr int VisRefTime = 235;      // FV_DWORD
constexpr int VisAzimuthDeg = 236;   // FV_DOUBLE
constexpr int VisElevationDeg = 237; // FV_DOUBLE

// Track channel.
constexpr int TrkPrn = 238;          // FV_WORD: PRN with the PRN flags in the high byte
constexpr int TrkStatus1 = 239;      // FV_WORD
constexpr int TrkStatus2 = 240;      // FV_WORD
constexpr int TrkMeanCn0 = 241;      // FV_WORD
constexpr int TrkMinCn0 = 242;       // FV_WORD
constexpr int TrkLoopCohIntMs = 243; // FV_WORD
constexpr int TrkNumCohRounds = 244; // FV_WORD
constexpr int TrkPrnPhase = 245;     // FV_WORD
constexpr int TrkPrnChip = 246;      // FV_WORD
constexpr int TrkPrnCycles = 247;    // FV_WORD
constexpr int TrkPrnBits = 248;      // FV_WORD
constexpr int TrkTowMs = 249;        // FV_DWORD, ms
constexpr int TrkCarrFreq = 250;     // FV_DWORD (first variant FV_INT)
constexpr int TrkDeltaPhase = 251;   // FV_INT
constexpr int TrkExtrapMs = 252;     // FV_WORD

// Subframe.
constexpr int SfPrn = 253;       // FV_WORD: PRN with the PRN flags
constexpr int SfId = 254;        // FV_WORD: subframe ID 1 to 5
constexpr int SfTow = 255;       // FV_DWORD: TOW count
constexpr int SfTowTime = 256;   // FV_DWORD: time of the last bit
constexpr int SfWordCount = 257; // FV_INT: entries of SfWords (10)
constexpr int SfWords = 258;     // FV_DWORD_ARRAY: the 10 data words
constexpr int SfMinCn0 = 259;    // FV_SHORT
constexpr int SfQuality = 260;   // FV_DWORD

// Timebase pulse.
constexpr int TbTcLast = 261;     // FV_WORD
constexpr int TbTeLast = 262;     // FV_DWORD
constexpr int TbTimebaseMs = 263; // FV_WORD: pulse interval, ms
constexpr int TbCycInEpoch = 264; // FV_WORD
constexpr int TbFlags = 265;      // FV_WORD
constexpr int TbFractions = 266;  // FV_WORD
constexpr int TbSeconds = 267;    // FV_DWORD
constexpr int TbStartMode = 268;  // FV_WORD
constexpr int TbSleepMode = 269;  // FV_WORD
constexpr int TbWinMode = 270;    // FV_WORD

// Acquisition masks (GPS and SBAS PRN bit masks) and acquisition data.
constexpr int AcqSearchGps = 307;   // FV_DWORD
constexpr int AcqSearchSbas = 308;  // FV_DWORD
constexpr int AcqFoundGps = 309;    // FV_DWORD
constexpr int AcqFoundSbas = 310;   // FV_DWORD
constexpr int AcqFailedGps = 311;   // FV_DWORD
constexpr int AcqFailedSbas = 312;  // FV_DWORD
constexpr int AcqWaitGps = 313;     // FV_DWORD
constexpr int AcqWaitSbas = 314;    // FV_DWORD
constexpr int AcqIdleGps = 315;     // FV_DWORD
constexpr int AcqIdleSbas = 316;    // FV_DWORD
constexpr int AcqCarrFreq = 317;    // FV_INT
constexpr int AcqCarrFreqUnc = 318; // FV_INT
constexpr int AcqCn0 = 319;         // FV_WORD, dB-Hz
constexpr int AcqCodePhase = 320;   // FV_INT
constexpr int AcqPrn = 321;         // FV_WORD: PRN with the PRN flags
constexpr int AcqRefTime = 322;     // FV_DWORD
constexpr int AcqReliability = 323; // FV_SHORT

// PRN control.
constexpr int PrnCtlPrn = 324;             // FV_WORD: PRN number (255 = all), priority in the high byte
constexpr int PrnCtlDoppler = 325;         // FV_SHORT, mHz
constexpr int PrnCtlDopplerUnc = 326;      // FV_WORD, Hz
constexpr int PrnCtlDopplerDrift = 327;    // FV_SHORT, mHz
constexpr int PrnCtlCodePhase = 328;       // FV_WORD
constexpr int PrnCtlCodePhaseUnc = 329;    // FV_WORD
constexpr int PrnCtlStrength = 330;        // FV_SHORT, dBm
constexpr int PrnCtlSensitivity = 331;     // FV_SHORT
constexpr int PrnCtlUsageFlags = 332;      // FV_WORD
constexpr int PrnCtlRefTime = 333;         // FV_DWORD
constexpr int PrnCtlGpsDisableMask = 334;  // FV_DWORD
constexpr int PrnCtlSbasDisableMask = 335; // FV_DWORD

} // namespace FieldId
