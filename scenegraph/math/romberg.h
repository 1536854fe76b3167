// Romberg integration of order 5.
#pragma once

using RombergIntegrand = float (*)(float x, void* user_data);

// Integral of integrand over [a, b]; re-entrant (the work arrays are local).
float IntegrateRomberg(float a, float b, RombergIntegrand integrand, void* user_data);
