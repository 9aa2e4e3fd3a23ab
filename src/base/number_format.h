#pragma once
// Number text in the program's fixed notation: decimal comma, "." between thousands. Never uses
// the C/C++ locale or printf, so every thread formats alike.
//
// Rounding follows the Windows runtime: the value's 18 significant decimal digits (as an 80-bit
// float would give them) are rounded half away from zero to the requested digits. So 0.125 gives
// "0,13" and 2.5 with no decimals "3"; 2.675, whose double is 2.67499999999999982..., gives "2,67".

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr char kDecimalSeparator = ',';
inline constexpr char kThousandSeparator = '.';

// "%.<decimals>f": fixed with the decimal comma; width > 0 pads with blanks on the left like
// "%<width>.<decimals>f". decimals 0 gives no separator.
std::string FormatFloatFixed(double value, int decimals, int width = 0);
// "%.<decimals>n": as fixed, with "." between groups of three integer digits.
std::string FormatFloatNumber(double value, int decimals = 2);
// The shortest general form with the given significant digits (FloatToStr uses 15): trailing
// zeros dropped, separator only when needed; scientific ("1,5E20", "1E-5") when the integer part
// has more digits than precision or the value is below 0.0001. exponentDigits is the minimum
// number of exponent digits (0..4).
std::string FormatFloatGeneral(double value, int precision = 15, int exponentDigits = 0);
// FloatToStr: general form with 15 significant digits.
std::string FloatToStr(double value);
// Decimal text of an integer, "-" for negatives.
std::string IntToStr(std::int64_t value);

// Reads a float the way the runtime's StrToFloat did with the given decimal separator: blanks
// around, optional sign, digits with at most one separator, optional exponent "E"/"e" with sign.
// No thousands separators. False for anything else, including an empty text.
bool TryStrToFloat(std::string_view text, double& value, char decimalSeparator = kDecimalSeparator);
// Reads a 32-bit decimal integer the way StrToInt did: leading blanks, optional sign, digits, and
// nothing after. Overflow fails.
bool TryStrToInt(std::string_view text, std::int32_t& value);
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

}  // namespace base
