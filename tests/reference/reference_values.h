// Made by reference_values.py beside this file: do not edit.
#pragma once

namespace reference_values {

struct MapRow {
    const char *what;
    double a, b, c, d, e, f, x, y;
    double fkt_x, fkt_y;
};

inline const MapRow map_rows[] = {
    {"the chaotic orbit where its step 3585 starts", 0x1.ecccccccccccdp+1, 0x1.d99999999999ap+1, 0x1.0000000000000p-1, 0x1.0000000000000p-1, 0x1.47ae147ae147bp-6, 0x1.eb851eb851eb8p-6,
     0x1.524bebf7a497dp-2, 0x1.a4dfeb775e749p-1, 0x1.9eaa73eb5208ap-1, 0x1.ec936b093d6c8p-2},
    {"where each step in double is off in the last place", 0x1.0000000000000p+1, 0x1.8000000000000p+1, 0x1.999999999999ap-4, 0x1.999999999999ap-3, 0x1.999999999999ap-5, 0x1.3333333333333p-3,
     0x1.0000000000000p+0, 0x1.0000000000000p+1, 0x1.3333333333333p+0, -0x1.3333333333335p-1},
    {"a predator-prey point", 0x1.75c28f5c28f5cp+1, -0x1.bd70a3d70a3d7p+0, 0x1.eb851eb851eb8p-3, 0x1.0a3d70a3d70a4p-3, 0x1.c28f5c28f5c29p-2, 0x1.bd70a3d70a3d7p-1,
     0x1.666675d266666p-1, 0x1.33332c9733333p-2, 0x1.a29c806defe04p-1, 0x1.3c70f9041907ep-3},
    {"large populations", 0x1.b333333333333p+0, 0x1.2666666666666p+1, 0x1.450efdc9c4da9p-12, 0x1.64840e1719f80p-13, 0x1.e68a0d349be90p-16, 0x1.68b5cbff47736p-15,
     0x1.34a49885f9960p+10, 0x1.edd38c3d716cfp+9, 0x1.7412defba25bap+8, 0x1.3ce70b3f14c86p+10},
    {"small populations", 0x1.a666666666666p+1, 0x1.ccccccccccccdp-1, 0x1.1300000000000p+10, 0x1.1f80000000000p+11, -0x1.8100000000000p+9, 0x1.1300000000000p+9,
     0x1.36618ec6bce85p-15, 0x1.8e750c4135548p-13, 0x1.36250ba461116p-13, 0x1.e973b21e0b568p-17},
    {"negative values", -0x1.4cccccccccccdp+0, 0x1.7333333333333p+1, 0x1.7ae147ae147aep-2, -0x1.3851eb851eb85p-1, 0x1.a8f5c28f5c28fp-1, -0x1.28f5c28f5c28fp-2,
     -0x1.cccd209cccccdp-2, 0x1.59997a2b9999ap+0, -0x1.0ff6b578c2d78p-1, 0x1.2aead36504f9ap+3},
    {"far from 1", 0x1.0624dd2f1a9fcp-10, 0x1.e000000000000p+2, 0x1.e848000000000p+17, 0x1.6255b5942109cp-22, 0x1.4f8b588e368f1p-20, 0x1.3100000000000p+9,
     0x1.b089d746dc5d6p-9, 0x1.57bfea1894000p+14, -0x1.64a3f9ff6dffbp-8, -0x1.e9eda681957a9p+18},
};

struct Checkpoint {
    long step;
    double x, y;
};

struct OrbitRow {
    const char *name;
    double a, b, c, d, e, f, x0, y0;
    Checkpoint at[3];
};

inline const OrbitRow orbit_rows[] = {
    {"chaotic", 0x1.ecccccccccccdp+1, 0x1.d99999999999ap+1, 0x1.0000000000000p-1, 0x1.0000000000000p-1, 0x1.47ae147ae147bp-6, 0x1.eb851eb851eb8p-6, 0x1.3333333333333p-2, 0x1.999999999999ap-2,
     {{1000, 0x1.8b723f9fa3fe3p-1, 0x1.09319334869e6p-1},
      {100000, 0x1.841fc706d6830p-1, 0x1.fba028abef625p-2},
      {10000000, 0x1.d125f40dfa3e4p-2, 0x1.9c8472094a80bp-1}}},
    {"predator_prey", 0x1.75c28f5c28f5cp+1, -0x1.bd70a3d70a3d7p+0, 0x1.eb851eb851eb8p-3, 0x0.0p+0, 0x1.c28f5c28f5c29p-2, 0x1.bd70a3d70a3d7p-1, 0x1.3333333333333p-2, 0x1.999999999999ap-2,
     {{1000, 0x1.4ebf6630c261fp+0, 0x1.e05066b597c6ap-4},
      {100000, 0x1.6ad2e57a8984dp-1, 0x1.4ffe491e1b22fp-2},
      {10000000, 0x1.aa65295c90c99p-1, 0x1.6f59ec854dd9dp-2}}},
    {"chaotic_times_300", 0x1.ecccccccccccdp+1, 0x1.d99999999999ap+1, 0x1.b4e81b4e81b4fp-10, 0x1.b4e81b4e81b4fp-10, 0x1.179ec9cbd821ep-14, 0x1.a36e2eb1c432cp-14, 0x1.6800000000000p+6, 0x1.e000000000000p+6,
     {{1000, 0x1.b98c2a1badf72p+6, 0x1.f0a0368b7562bp+7},
      {100000, 0x1.4d1e2b171183cp+7, 0x1.845878e9311e7p+7},
      {10000000, 0x1.3f15760c7d40cp+7, 0x1.8be6a42bc930ep+7}}},
    {"dying", 0x1.ecccccccccccdp+1, 0x1.ccccccccccccdp-1, 0x1.0000000000000p-1, 0x1.0000000000000p-1, 0x1.47ae147ae147bp-6, 0x1.eb851eb851eb8p-6, 0x1.3333333333333p-2, 0x1.999999999999ap-2,
     {{1000, 0x1.ec953a3a23679p-1, 0x1.4881199383376p-203},
      {100000, 0x1.ec9441c94ae77p-1, 0x0.0000000000003p-1022},
      {10000000, 0x1.ec9513acac51bp-1, 0x0.0000000000003p-1022}}},
};

} // namespace reference_values

