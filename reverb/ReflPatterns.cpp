// The 13 reflection patterns of the early-reflection engine.
//
// Patterns 1-10 are irregular reflection sequences on a 44.1 kHz grid: every
// time is a whole number of samples at 44100 Hz and every gain a multiple of
// 1/32768, about half of them negative; each side ascends in time and the two
// sides differ. Each pattern opens with its three characteristic first
// reflections per side; the rest was laid out as described above each table:
// times placed by the stated density law with a random offset of up to about a
// third of the local spacing, gains from the stated decay with a random
// magnitude spread and shuffled signs, all rounded to the grid. The tables are
// plain data: edit them here, the engine reads nothing else.

#include "reverb/EarlyRefl.h"

namespace
{
// A time on the 44.1 kHz grid (k samples) and a gain in 1/32768 steps.
#define T(k) (static_cast<float>(k) / 44100.0f)
#define G(g) (static_cast<float>(g) / 32768.0f)

// Each side's times and gains have one entry per tap, and the tap count is the pattern's own.
#define BR_REFL_CHECK(id, n)                                                          \
    static_assert(sizeof(id##Times) == sizeof(id##Gains), "times and gains differ"); \
    static_assert(sizeof(id##Times) / sizeof(float) == (n), "tap count")
#define BR_REFL_LIST(id) {static_cast<int>(sizeof(id##Times) / sizeof(float)), id##Times, id##Gains}

// Anechoic: one tap of delay 0 and gain 1 per side, so the input passes unchanged.
static const float kAnechoicTimes[] = {0.0f};
static const float kAnechoicGains[] = {1.0f};
static const ReflTapList kAnechoicLists[2] = {{1, kAnechoicTimes, kAnechoicGains},
                                              {1, kAnechoicTimes, kAnechoicGains}};
static const ReflPattern kAnechoic = {"Anechoic", kAnechoicLists};

// Hall1: a large hall. Strong first reflections from the side walls, then an
// echo density that rises with time (tap n of the later ones at about
// (n/N)^0.62 of the span), gains falling with a 75 ms time constant.
static const float kHall1LTimes[] = {
    T(627), T(776), T(829), T(1445), T(1658), T(2065), T(2273), T(2406),
    T(2622), T(2742), T(2913), T(3083), T(3281), T(3378), T(3598), T(3648),
    T(3795), T(3917), T(4107), T(4195), T(4326), T(4434), T(4576), T(4672),
    T(4770), T(4898), T(4997), T(5090), T(5249), T(5342), T(5444), T(5560),
    T(5626), T(5723), T(5824), T(5919), T(6032), T(6082), T(6206), T(6302),
    T(6381), T(6451), T(6571),
};
static const float kHall1LGains[] = {
    G(7160), G(2967), G(-5347), G(-3271), G(2844), G(-1769), G(-1702), G(2421),
    G(-1885), G(-1947), G(2285), G(-2165), G(1857), G(-1236), G(-1388), G(1830),
    G(1119), G(1605), G(1529), G(-1036), G(-1393), G(1148), G(-897), G(-1348),
    G(-801), G(-1142), G(742), G(1154), G(-1161), G(-746), G(1116), G(754),
    G(899), G(575), G(-939), G(786), G(-620), G(787), G(707), G(844),
    G(726), G(-607), G(-520),
};
static const float kHall1RTimes[] = {
    T(627), T(852), T(1104), T(1752), T(1944), T(2229), T(2380), T(2638),
    T(2846), T(2991), T(3115), T(3323), T(3461), T(3515), T(3686), T(3822),
    T(3934), T(4089), T(4170), T(4339), T(4464), T(4513), T(4674), T(4751),
    T(4886), T(4995), T(5119), T(5208), T(5276), T(5402), T(5460), T(5595),
    T(5670), T(5754), T(5845), T(5936), T(6063), T(6109), T(6206), T(6291),
    T(6376), T(6483),
};
static const float kHall1RGains[] = {
    G(6706), G(-3546), G(-2988), G(-2177), G(-1985), G(1613), G(1302), G(1653),
    G(-1388), G(-1391), G(1148), G(1474), G(-1133), G(-872), G(1139), G(1321),
    G(1277), G(746), G(811), G(-1126), G(-716), G(-779), G(-633), G(964),
    G(933), G(525), G(-854), G(-558), G(533), G(794), G(720), G(-493),
    G(-493), G(-418), G(437), G(-593), G(-577), G(-602), G(533), G(586),
    G(522), G(-502),
};
BR_REFL_CHECK(kHall1L, 43);
BR_REFL_CHECK(kHall1R, 42);
static const ReflTapList kHall1Lists[2] = {BR_REFL_LIST(kHall1L), BR_REFL_LIST(kHall1R)};
static const ReflPattern kHall1 = {"Hall1", kHall1Lists};

// Hall2: a larger hall with a later first reflection (24.5 ms) and a denser
// right side; density rising with time ((n/N)^0.68), 70 ms decay.
static const float kHall2LTimes[] = {
    T(1082), T(1150), T(1159), T(1433), T(1760), T(1884), T(2118), T(2257),
    T(2378), T(2537), T(2661), T(2740), T(2903), T(3027), T(3132), T(3270),
    T(3366), T(3444), T(3536), T(3631), T(3777), T(3866), T(3956), T(4039),
    T(4136), T(4209), T(4319), T(4384), T(4501), T(4588), T(4676), T(4736),
    T(4811), T(4908), T(5010), T(5081), T(5175), T(5237), T(5314), T(5398),
};
static const float kHall2LGains[] = {
    G(2916), G(-4851), G(-4778), G(3562), G(-2150), G(2679), G(2385), G(-2421),
    G(2521), G(1979), G(-1876), G(-2290), G(1676), G(1819), G(1780), G(-2026),
    G(1449), G(1889), G(-1096), G(1727), G(1156), G(-1644), G(1233), G(1037),
    G(-951), G(-988), G(1058), G(-862), G(-1015), G(1174), G(-857), G(872),
    G(-797), G(1101), G(-884), G(-957), G(654), G(-981), G(-980), G(-991),
};
static const float kHall2RTimes[] = {
    T(1114), T(1149), T(1219), T(1549), T(1724), T(1860), T(1948), T(2135),
    T(2242), T(2292), T(2460), T(2558), T(2600), T(2688), T(2810), T(2876),
    T(2978), T(3052), T(3148), T(3235), T(3291), T(3375), T(3444), T(3551),
    T(3629), T(3673), T(3749), T(3853), T(3918), T(3983), T(4024), T(4126),
    T(4186), T(4265), T(4324), T(4386), T(4458), T(4501), T(4575), T(4628),
    T(4707), T(4767), T(4808), T(4868), T(4937), T(4987), T(5066), T(5113),
    T(5157), T(5241), T(5286), T(5352), T(5416), T(5464),
};
static const float kHall2RGains[] = {
    G(-2476), G(-4324), G(3194), G(1996), G(1740), G(2154), G(-1288), G(1383),
    G(-1091), G(1888), G(1048), G(1546), G(-1697), G(1121), G(-1094), G(-1364),
    G(981), G(962), G(-874), G(1297), G(-944), G(860), G(-1159), G(-838),
    G(836), G(676), G(1103), G(845), G(-929), G(-973), G(-854), G(593),
    G(806), G(-665), G(896), G(956), G(-840), G(614), G(510), G(536),
    G(820), G(-715), G(537), G(548), G(-643), G(-622), G(-615), G(-668),
    G(-735), G(-546), G(-716), G(-544), G(-692), G(-461),
};
BR_REFL_CHECK(kHall2L, 40);
BR_REFL_CHECK(kHall2R, 54);
static const ReflTapList kHall2Lists[2] = {BR_REFL_LIST(kHall2L), BR_REFL_LIST(kHall2R)};
static const ReflPattern kHall2 = {"Hall2", kHall2Lists};

// Cathedral: clusters of three close reflections (15-25 samples apart, from
// vaults and pillars) spread over the whole span with little decay (130 ms),
// so the pattern stays sparse and long-sounding. The right side repeats the
// left clusters one sample earlier with slightly different gains and adds
// three single side-wall reflections between clusters.
static const float kCathedralLTimes[] = {
    T(531), T(549), T(571), T(661), T(676), T(692), T(1062), T(1080),
    T(1097), T(1286), T(1303), T(1328), T(1574), T(1597), T(1617), T(1822),
    T(1839), T(1861), T(2002), T(2026), T(2048), T(2217), T(2235), T(2260),
    T(2499), T(2523), T(2542), T(2666), T(2682), T(2703), T(2910), T(2928),
    T(2953), T(3177), T(3195), T(3220), T(3383), T(3406), T(3429), T(3508),
    T(3527), T(3547), T(3707), T(3725), T(3749), T(3923), T(3945), T(3969),
    T(4188), T(4206), T(4230), T(4349), T(4370),
};
static const float kCathedralLGains[] = {
    G(-3154), G(-3222), G(5718), G(2405), G(-3115), G(2557), G(3020), G(-3011),
    G(-2904), G(-2168), G(-2977), G(2632), G(1735), G(2385), G(2132), G(-1926),
    G(-1828), G(1982), G(-2514), G(-2179), G(1817), G(-1688), G(2184), G(1548),
    G(-1779), G(2105), G(-1712), G(1922), G(-1703), G(1577), G(-1836), G(1983),
    G(1657), G(-1854), G(2018), G(-1822), G(1591), G(1884), G(1732), G(1560),
    G(1641), G(1868), G(1439), G(-1288), G(-1777), G(-1227), G(-1760), G(-1310),
    G(1598), G(1703), G(-1564), G(-1488), G(1706),
};
static const float kCathedralRTimes[] = {
    T(530), T(548), T(570), T(660), T(675), T(691), T(1061), T(1079),
    T(1096), T(1240), T(1285), T(1302), T(1327), T(1573), T(1596), T(1616),
    T(1821), T(1838), T(1860), T(2001), T(2025), T(2047), T(2216), T(2234),
    T(2259), T(2330), T(2498), T(2522), T(2541), T(2665), T(2681), T(2702),
    T(2909), T(2927), T(2952), T(3176), T(3194), T(3219), T(3350), T(3382),
    T(3405), T(3428), T(3507), T(3526), T(3546), T(3706), T(3724), T(3748),
    T(3922), T(3944), T(3968), T(4187), T(4205), T(4229), T(4348), T(4369),
};
static const float kCathedralRGains[] = {
    G(-3227), G(-3378), G(5795), G(2532), G(-3149), G(2619), G(3010), G(-2875),
    G(-2912), G(2118), G(-2118), G(-2874), G(2774), G(1744), G(2407), G(2285),
    G(-1941), G(-1748), G(2026), G(-2532), G(-2328), G(1747), G(-1797), G(2146),
    G(1536), G(1751), G(-1747), G(2046), G(-1817), G(1922), G(-1723), G(1642),
    G(-1831), G(1873), G(1701), G(-1861), G(1938), G(-1811), G(-1466), G(1595),
    G(2006), G(1588), G(1651), G(1691), G(1845), G(1496), G(-1312), G(-1881),
    G(-1106), G(-1906), G(-1192), G(1622), G(1553), G(-1591), G(-1460), G(1861),
};
BR_REFL_CHECK(kCathedralL, 53);
BR_REFL_CHECK(kCathedralR, 56);
static const ReflTapList kCathedralLists[2] = {BR_REFL_LIST(kCathedralL), BR_REFL_LIST(kCathedralR)};
static const ReflPattern kCathedral = {"Cathedral", kCathedralLists};

// Nightclub: a low ceiling and close walls give a dense early field in the
// first 55 ms, decaying fast (28 ms); the far back wall returns a few
// alternating-sign slap echoes between 84 and 112 ms.
static const float kNightclubLTimes[] = {
    T(59), T(119), T(192), T(260), T(301), T(341), T(367), T(414),
    T(471), T(517), T(532), T(580), T(646), T(662), T(722), T(752),
    T(804), T(852), T(884), T(919), T(957), T(1008), T(1048), T(1082),
    T(1124), T(1166), T(1198), T(1235), T(1288), T(1313), T(1368), T(1415),
    T(1455), T(1476), T(1521), T(1577), T(1598), T(1658), T(1672), T(1732),
    T(1746), T(1804), T(1848), T(1879), T(1921), T(1968), T(2010), T(2023),
    T(2073), T(2097), T(2146), T(2177), T(2217), T(2270), T(2292), T(2332),
    T(2366), T(2420), T(3710), T(3761), T(4402), T(4470), T(4957),
};
static const float kNightclubLGains[] = {
    G(-2544), G(3545), G(3528), G(2574), G(1472), G(2283), G(-2014), G(2154),
    G(2204), G(2141), G(-2094), G(1667), G(-1639), G(1964), G(-1449), G(-1042),
    G(1453), G(1416), G(1340), G(1362), G(-816), G(-938), G(-998), G(-792),
    G(867), G(1226), G(-797), G(970), G(-945), G(-724), G(620), G(-870),
    G(836), G(-792), G(622), G(-866), G(613), G(-518), G(803), G(-629),
    G(-665), G(418), G(-738), G(-451), G(-665), G(599), G(348), G(-381),
    G(487), G(-581), G(329), G(397), G(-419), G(-550), G(-537), G(-327),
    G(299), G(-282), G(1652), G(-1871), G(1335), G(-1176), G(1062),
};
static const float kNightclubRTimes[] = {
    T(66), T(182), T(233), T(276), T(340), T(394), T(412), T(468),
    T(536), T(578), T(622), T(652), T(717), T(757), T(800), T(835),
    T(882), T(908), T(948), T(991), T(1035), T(1094), T(1152), T(1182),
    T(1232), T(1274), T(1323), T(1342), T(1392), T(1449), T(1471), T(1526),
    T(1558), T(1592), T(1635), T(1682), T(1713), T(1784), T(1808), T(1846),
    T(1906), T(1921), T(1987), T(2019), T(2048), T(2100), T(2160), T(2170),
    T(2220), T(2257), T(2312), T(2350), T(3795), T(3852), T(4528), T(4890),
};
static const float kNightclubRGains[] = {
    G(-3885), G(4020), G(-4315), G(1978), G(-2138), G(1682), G(1517), G(-1672),
    G(-2073), G(1594), G(2474), G(1503), G(-2269), G(-1670), G(1165), G(-1783),
    G(-1529), G(1170), G(-1688), G(-1689), G(1408), G(1284), G(973), G(-949),
    G(-835), G(1183), G(-1005), G(-1188), G(717), G(-1034), G(1067), G(717),
    G(-1008), G(702), G(-698), G(-903), G(567), G(960), G(537), G(844),
    G(-478), G(-594), G(-448), G(-787), G(-502), G(483), G(403), G(-682),
    G(677), G(355), G(-427), G(332), G(1879), G(-2178), G(1586), G(-1598),
};
BR_REFL_CHECK(kNightclubL, 63);
BR_REFL_CHECK(kNightclubR, 56);
static const ReflTapList kNightclubLists[2] = {BR_REFL_LIST(kNightclubL), BR_REFL_LIST(kNightclubR)};
static const ReflPattern kNightclub = {"Nightclub", kNightclubLists};

// Room1: a medium room, sparse on the left and denser on the right; density
// rising gently ((n/N)^0.8), 40 ms decay, so the later taps are quiet.
static const float kRoom1LTimes[] = {
    T(284), T(395), T(475), T(937), T(1083), T(1405), T(1655), T(1771),
    T(2047), T(2186), T(2359), T(2575), T(2814), T(2919), T(3164), T(3302),
    T(3454), T(3657), T(3821), T(3997), T(4210), T(4378), T(4460), T(4706),
    T(4822), T(5017), T(5156), T(5279), T(5429),
};
static const float kRoom1LGains[] = {
    G(-4285), G(6887), G(-3774), G(1858), G(-2579), G(-1295), G(-1669), G(1728),
    G(-1317), G(1090), G(1117), G(-1021), G(789), G(826), G(686), G(542),
    G(450), G(-360), G(-493), G(-487), G(244), G(-229), G(264), G(249),
    G(-289), G(197), G(234), G(-160), G(-212),
};
static const float kRoom1RTimes[] = {
    T(243), T(309), T(373), T(641), T(780), T(969), T(1026), T(1168),
    T(1342), T(1462), T(1566), T(1720), T(1790), T(1897), T(2051), T(2128),
    T(2210), T(2341), T(2450), T(2573), T(2636), T(2748), T(2895), T(2986),
    T(3033), T(3172), T(3238), T(3384), T(3481), T(3511), T(3609), T(3744),
    T(3795), T(3934), T(4020), T(4105), T(4181), T(4283), T(4342), T(4420),
    T(4547), T(4604), T(4739), T(4814), T(4867), T(4957), T(5069), T(5134),
    T(5220), T(5311),
};
static const float kRoom1RGains[] = {
    G(-4201), G(-6035), G(3682), G(-2515), G(-2091), G(2515), G(-2286), G(2055),
    G(-2057), G(-1751), G(-1585), G(-1499), G(1341), G(953), G(1340), G(-1065),
    G(707), G(-911), G(-880), G(-793), G(-840), G(734), G(615), G(-456),
    G(-775), G(595), G(-652), G(611), G(506), G(-414), G(566), G(498),
    G(-443), G(-395), G(426), G(251), G(-369), G(297), G(356), G(-243),
    G(200), G(205), G(220), G(-186), G(219), G(-175), G(-236), G(183),
    G(160), G(190),
};
BR_REFL_CHECK(kRoom1L, 29);
BR_REFL_CHECK(kRoom1R, 50);
static const ReflTapList kRoom1Lists[2] = {BR_REFL_LIST(kRoom1L), BR_REFL_LIST(kRoom1R)};
static const ReflPattern kRoom1 = {"Room1", kRoom1Lists};

// Room2: a small room, dense and short: 60/41 closely spaced taps within
// 63 ms, evenly spread ((n/N)^0.9), 24 ms decay.
static const float kRoom2LTimes[] = {
    T(14), T(38), T(50), T(132), T(201), T(222), T(316), T(366),
    T(391), T(473), T(525), T(554), T(634), T(663), T(716), T(773),
    T(824), T(875), T(908), T(963), T(1000), T(1053), T(1108), T(1141),
    T(1198), T(1260), T(1286), T(1341), T(1375), T(1444), T(1469), T(1518),
    T(1582), T(1617), T(1666), T(1714), T(1755), T(1798), T(1834), T(1879),
    T(1926), T(1972), T(2018), T(2080), T(2104), T(2145), T(2194), T(2233),
    T(2299), T(2346), T(2384), T(2433), T(2465), T(2505), T(2546), T(2598),
    T(2628), T(2680), T(2719), T(2765),
};
static const float kRoom2LGains[] = {
    G(-9672), G(-4227), G(-3767), G(2829), G(2636), G(-2495), G(-2213), G(-1579),
    G(2272), G(2115), G(2111), G(2063), G(1244), G(-1373), G(-1603), G(-1598),
    G(1623), G(982), G(1210), G(-1201), G(986), G(-1385), G(898), G(1054),
    G(-754), G(902), G(-1041), G(948), G(947), G(-860), G(598), G(718),
    G(-622), G(-567), G(663), G(665), G(520), G(-655), G(-383), G(-434),
    G(467), G(543), G(-526), G(475), G(-478), G(-489), G(324), G(269),
    G(322), G(-389), G(223), G(-223), G(291), G(-299), G(-242), G(-209),
    G(-218), G(296), G(-259), G(-203),
};
static const float kRoom2RTimes[] = {
    T(3), T(19), T(42), T(137), T(246), T(305), T(411), T(486),
    T(547), T(639), T(677), T(749), T(850), T(901), T(986), T(1039),
    T(1140), T(1212), T(1282), T(1315), T(1421), T(1485), T(1543), T(1582),
    T(1673), T(1731), T(1810), T(1853), T(1951), T(1999), T(2051), T(2105),
    T(2190), T(2241), T(2319), T(2398), T(2437), T(2531), T(2575), T(2653),
    T(2702),
};
static const float kRoom2RGains[] = {
    G(4721), G(-11793), G(-5290), G(-2829), G(3073), G(3030), G(2772), G(2217),
    G(-1578), G(-1606), G(1938), G(2143), G(1244), G(1159), G(-1310), G(1565),
    G(988), G(1266), G(-933), G(958), G(980), G(-1083), G(-817), G(594),
    G(-913), G(-528), G(-608), G(665), G(498), G(-629), G(-536), G(-576),
    G(443), G(-520), G(-341), G(-476), G(-409), G(369), G(-277), G(274),
    G(234),
};
BR_REFL_CHECK(kRoom2L, 60);
BR_REFL_CHECK(kRoom2R, 41);
static const ReflTapList kRoom2Lists[2] = {BR_REFL_LIST(kRoom2L), BR_REFL_LIST(kRoom2R)};
static const ReflPattern kRoom2 = {"Room2", kRoom2Lists};

// Chamber1: an echo chamber with few, discrete reflections of widely varying
// strength (gain jitter 0.3-1.0) over 48 ms; density rising ((n/N)^0.78).
static const float kChamber1LTimes[] = {
    T(5), T(195), T(450), T(565), T(705), T(825), T(887), T(956),
    T(1023), T(1087), T(1210), T(1266), T(1307), T(1393), T(1465), T(1539),
    T(1571), T(1635), T(1691), T(1771), T(1847), T(1897), T(1928), T(1997),
    T(2041), T(2117),
};
static const float kChamber1LGains[] = {
    G(-2332), G(-1728), G(-1815), G(984), G(873), G(-921), G(-1680), G(-1293),
    G(-850), G(-1358), G(1190), G(1136), G(631), G(-926), G(1128), G(1122),
    G(-867), G(688), G(-929), G(517), G(659), G(563), G(695), G(-772),
    G(-242), G(605),
};
static const float kChamber1RTimes[] = {
    T(255), T(517), T(638), T(768), T(962), T(1107), T(1202), T(1250),
    T(1353), T(1491), T(1550), T(1605), T(1736), T(1835), T(1894), T(1996),
    T(2049),
};
static const float kChamber1RGains[] = {
    G(-2897), G(-2638), G(-21638), G(1103), G(-1086), G(744), G(-1183), G(726),
    G(585), G(1046), G(-807), G(1007), G(850), G(-1010), G(530), G(288),
    G(-854),
};
BR_REFL_CHECK(kChamber1L, 26);
BR_REFL_CHECK(kChamber1R, 17);
static const ReflTapList kChamber1Lists[2] = {BR_REFL_LIST(kChamber1L), BR_REFL_LIST(kChamber1R)};
static const ReflPattern kChamber1 = {"Chamber1", kChamber1Lists};

// Chamber2: a small bright chamber: dense, near-even taps within 19 ms and a
// fast 10 ms decay.
static const float kChamber2LTimes[] = {
    T(34), T(43), T(108), T(132), T(175), T(204), T(221), T(245),
    T(270), T(293), T(321), T(345), T(381), T(394), T(419), T(455),
    T(479), T(489), T(517), T(551), T(565), T(592), T(617), T(639),
    T(653), T(687), T(711), T(728), T(749), T(778), T(797),
};
static const float kChamber2LGains[] = {
    G(-7306), G(-5476), G(-2409), G(4387), G(-2562), G(-2885), G(3555), G(3261),
    G(1935), G(-2986), G(2146), G(-1927), G(-1584), G(1943), G(-2084), G(-1978),
    G(1584), G(1727), G(1751), G(1131), G(1597), G(-953), G(1102), G(-1259),
    G(-1039), G(907), G(-751), G(915), G(-884), G(574), G(676),
};
static const float kChamber2RTimes[] = {
    T(27), T(60), T(70), T(85), T(108), T(132), T(144), T(166),
    T(172), T(195), T(209), T(229), T(242), T(255), T(272), T(288),
    T(303), T(317), T(332), T(353), T(366), T(377), T(397), T(413),
    T(419), T(436), T(447), T(462), T(478), T(497), T(513), T(520),
    T(534), T(548), T(570), T(585), T(597), T(615), T(623), T(639),
    T(652), T(668), T(684), T(697), T(706), T(722), T(734), T(746),
    T(769), T(783), T(791), T(810), T(820),
};
static const float kChamber2RGains[] = {
    G(-5835), G(-6084), G(-3641), G(4327), G(3188), G(-3730), G(2312), G(3511),
    G(3848), G(-2749), G(-3588), G(2693), G(2335), G(3233), G(-3108), G(1948),
    G(2080), G(-2284), G(1861), G(1542), G(-1644), G(2056), G(-1951), G(-1305),
    G(1988), G(-1872), G(1535), G(1992), G(1331), G(-1717), G(-1608), G(-1383),
    G(-1524), G(-927), G(1423), G(-1237), G(-1375), G(-1064), G(864), G(-1025),
    G(777), G(-1006), G(-1072), G(1076), G(-765), G(-976), G(-1039), G(682),
    G(750), G(637), G(794), G(777), G(588),
};
BR_REFL_CHECK(kChamber2L, 31);
BR_REFL_CHECK(kChamber2R, 53);
static const ReflTapList kChamber2Lists[2] = {BR_REFL_LIST(kChamber2L), BR_REFL_LIST(kChamber2R)};
static const ReflPattern kChamber2 = {"Chamber2", kChamber2Lists};

// Plate1: an even, ever denser echo train: the spacing starts at the first
// taps' 36/53 samples and shrinks geometrically to fill 18.6 ms; both sides
// share one slowly decaying gain sequence, with small differences.
static const float kPlate1LTimes[] = {
    T(5), T(41), T(78), T(113), T(148), T(182), T(213), T(246),
    T(278), T(306), T(335), T(364), T(389), T(414), T(442), T(463),
    T(490), T(513), T(533), T(555), T(574), T(594), T(616), T(634),
    T(652), T(668), T(687), T(705), T(721), T(735), T(749), T(764),
    T(777), T(790), T(805),
};
static const float kPlate1LGains[] = {
    G(-5383), G(-8099), G(4055), G(-4257), G(3752), G(-3978), G(-2947), G(2983),
    G(-3909), G(3444), G(-2718), G(2600), G(3401), G(-3357), G(-2388), G(3344),
    G(2270), G(2508), G(-2694), G(-2821), G(2811), G(1878), G(2054), G(-1890),
    G(1783), G(-2267), G(1745), G(-1933), G(2096), G(-2118), G(-1874), G(1939),
    G(1857), G(-1504), G(1459),
};
static const float kPlate1RTimes[] = {
    T(4), T(57), T(110), T(162), T(206), T(250), T(291), T(331),
    T(367), T(400), T(432), T(461), T(489), T(516), T(540), T(561),
    T(584), T(605), T(624), T(643), T(659), T(673), T(688), T(703),
    T(716), T(727), T(738), T(750), T(759), T(769), T(779), T(785),
    T(794), T(800), T(809), T(815), T(820),
};
static const float kPlate1RGains[] = {
    G(-5313), G(-8001), G(4003), G(-4334), G(3840), G(-3988), G(-2865), G(2949),
    G(-3941), G(3481), G(-2648), G(2528), G(3482), G(-3433), G(-2444), G(3404),
    G(2272), G(2584), G(-2722), G(-2814), G(2888), G(1818), G(1991), G(-1945),
    G(1718), G(-2227), G(1833), G(-1859), G(2073), G(-2043), G(-1817), G(1997),
    G(1912), G(-1428), G(1522), G(1979), G(-1359),
};
BR_REFL_CHECK(kPlate1L, 35);
BR_REFL_CHECK(kPlate1R, 37);
static const ReflTapList kPlate1Lists[2] = {BR_REFL_LIST(kPlate1L), BR_REFL_LIST(kPlate1R)};
static const ReflPattern kPlate1 = {"Plate1", kPlate1Lists};

// Plate2: as Plate1 with wider starting spacings (42/60 samples) over 18.8 ms
// and a slightly faster decay.
static const float kPlate2LTimes[] = {
    T(6), T(48), T(90), T(133), T(171), T(213), T(250), T(290),
    T(327), T(366), T(400), T(438), T(473), T(507), T(545), T(579),
    T(609), T(644), T(676), T(707), T(739), T(770), T(798), T(829),
};
static const float kPlate2LGains[] = {
    G(-9530), G(-11276), G(6439), G(-5546), G(-4698), G(6517), G(5100), G(4171),
    G(-5507), G(5158), G(-3457), G(4679), G(-3142), G(2978), G(2853), G(-3686),
    G(3151), G(-2928), G(2942), G(2349), G(1987), G(-1902), G(-1951), G(2159),
};
static const float kPlate2RTimes[] = {
    T(6), T(66), T(126), T(182), T(235), T(287), T(333), T(376),
    T(416), T(456), T(492), T(525), T(554), T(585), T(612), T(639),
    T(665), T(687), T(708), T(728), T(746), T(767), T(784), T(800),
    T(813),
};
static const float kPlate2RGains[] = {
    G(-9528), G(-11274), G(6441), G(-5625), G(-4737), G(6429), G(5181), G(4095),
    G(-5516), G(5102), G(-3406), G(4619), G(-3211), G(2973), G(2763), G(-3606),
    G(3087), G(-3017), G(2977), G(2277), G(1983), G(-1944), G(-1924), G(2185),
    G(-1607),
};
BR_REFL_CHECK(kPlate2L, 24);
BR_REFL_CHECK(kPlate2R, 25);
static const ReflTapList kPlate2Lists[2] = {BR_REFL_LIST(kPlate2L), BR_REFL_LIST(kPlate2R)};
static const ReflPattern kPlate2 = {"Plate2", kPlate2Lists};

// Echo: a single repeat after 150 ms on both sides.
static const float kEchoTimes[] = {0.15f};
static const float kEchoGains[] = {1.0f};
static const ReflTapList kEchoLists[2] = {{1, kEchoTimes, kEchoGains}, {1, kEchoTimes, kEchoGains}};
static const ReflPattern kEcho = {"Echo", kEchoLists};

// Ping-pong: repeats every 50 ms alternating between the sides, starting on
// the right and halving every 100 ms on each side.
static const float kPingPongLTimes[] = {0.1f, 0.2f, 0.3f};
static const float kPingPongLGains[] = {0.707f, 0.353f, 0.177f};
static const float kPingPongRTimes[] = {0.05f, 0.15f, 0.25f};
static const float kPingPongRGains[] = {1.0f, 0.5f, 0.25f};
BR_REFL_CHECK(kPingPongL, 3);
BR_REFL_CHECK(kPingPongR, 3);
static const ReflTapList kPingPongLists[2] = {BR_REFL_LIST(kPingPongL), BR_REFL_LIST(kPingPongR)};
static const ReflPattern kPingPong = {"Ping-pong", kPingPongLists};

#undef BR_REFL_LIST
#undef BR_REFL_CHECK
#undef G
#undef T
} // namespace

const ReflPattern* const ReflPatterns[kNumReflPatterns] = {
    &kAnechoic, &kHall1,    &kHall2,    &kCathedral, &kNightclub, &kRoom1, &kRoom2,
    &kChamber1, &kChamber2, &kPlate1,   &kPlate2,    &kEcho,      &kPingPong,
};
