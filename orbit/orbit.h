#pragma once

// Draws the orbit of the map (fktX, fktY) that the linking program defines.

double fktX(double x, double y);
double fktY(double x, double y);

void orbit2(int color);
void orbit(double xs, double ys, double xmin, double xmax, double ymin, double ymax, int color);
