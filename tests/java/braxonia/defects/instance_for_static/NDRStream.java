package com.orvik.braxonia;

import java.math.BigDecimal;
import java.math.BigInteger;
import java.util.Date;

/** Date and decimal conversions between Java and COM. */
public class NDRStream {
    private static final double MILLIS_PER_DAY = 86400000.0;
    private static final double DAYS_TO_1970 = 25569.0;  // 1899-12-30 to 1970-01-01
    private static final int DECIMAL_NEGATIVE = 0x80;

    /** A COM DATE: days since 1899-12-30; before it the day counts back, its time forwards. */
    public double javaDateToComDate(Date date) {
        double days = date.getTime() / MILLIS_PER_DAY + DAYS_TO_1970;
        if (days >= 0) return days;
        double whole = Math.floor(days);
        return whole - (days - whole);
    }

    public static Date comDateToJavaDate(double comDate) {
        double days = comDate;
        if (comDate < 0) {
            double whole = Math.ceil(comDate);
            days = whole + (whole - comDate);
        }
        return new Date(Math.round((days - DAYS_TO_1970) * MILLIS_PER_DAY));
    }

    /** The parts of a DECIMAL: scale, sign (0x80 negative), the high 32 and the low 64 bits. */
    public static void toBigDecimal(BigDecimal value, int[] scale, int[] sign, long[] high, long[] low) {
        BigInteger unscaled = value.unscaledValue();
        scale[0] = value.scale();
        sign[0] = unscaled.signum() < 0 ? DECIMAL_NEGATIVE : 0;
        BigInteger magnitude = unscaled.abs();
        low[0] = magnitude.longValue();
        high[0] = magnitude.shiftRight(64).longValue() & 0xffffffffL;
    }

    public static BigDecimal toBigDecimal(int scale, int sign, long high, long low) {
        BigInteger magnitude = BigInteger.valueOf(high & 0xffffffffL).shiftLeft(64)
                .or(new BigInteger(Long.toUnsignedString(low)));
        return new BigDecimal((sign & DECIMAL_NEGATIVE) != 0 ? magnitude.negate() : magnitude, scale);
    }
}
