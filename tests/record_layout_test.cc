// Every field of every record sits at its offset in its encoding: bytes put
// at the offset read back through the module's view, and what the view
// writes lands at the offset.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dorva/field_codec.hpp"
#include "dorva/layout.h"
#include "host/records.h"

namespace dorva::host {
namespace {

using Buffer = std::array<unsigned char, 256>;

// One real field under test. The offset is a plain number, not a constant from the layout header,
// so a header change that moves a field fails here instead of moving the expectation with it. The
// field name serves the failure message.
struct RealCase {
  const char* field;
  int offset;
  std::function<double(unsigned char*)> read;
};

TEST(RecordLayout, RealsAreLittleEndianDoublesAtTheirOffsets) {
  const std::vector<RealCase> cases = {
      {"MSP:Vlr_Prestamo", 82, [](unsigned char* b) { return MspRecord(b).Vlr_Prestamo(); }},
      {"MSP:I", 129, [](unsigned char* b) { return MspRecord(b).I(); }},
      {"MSP:Cuota", 167, [](unsigned char* b) { return MspRecord(b).Cuota(); }},
      {"MSP:Tasa_Seg", 175, [](unsigned char* b) { return MspRecord(b).Tasa_Seg(); }},
      {"CMP:Vlr_I_Exc", 51, [](unsigned char* b) { return CmpRecord(b).Vlr_I_Exc(); }},
      {"CMP:Vlr_Min_Seg", 82, [](unsigned char* b) { return CmpRecord(b).Vlr_Min_Seg(); }},
      {"tnm:div_seg", 36, [](unsigned char* b) { return TnmRecord(b).div_seg(); }},
      {"tnm:fac_seg", 44, [](unsigned char* b) { return TnmRecord(b).fac_seg(); }},
      {"tnm:dias_p", 52, [](unsigned char* b) { return TnmRecord(b).dias_p(); }},
  };
  // 1234.5 = 0x40934A0000000000, stored low byte first.
  const unsigned char le[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x4A, 0x93, 0x40};
  // Each case gets its own zeroed buffer, so a view that reads at a wrong offset meets zeros or a
  // shifted part of the pattern and cannot come out as 1234.5. The exact comparison holds because
  // 1234.5 has a finite binary fraction.
  for (const RealCase& c : cases) {
    Buffer b{};
    std::copy(std::begin(le), std::end(le), b.begin() + c.offset);
    EXPECT_EQ(c.read(b.data()), 1234.5) << c.field;
  }
}

// The whole numbers are checked in both directions: bytes placed by hand are read through the
// view, then a value set through the view is compared byte by byte.
TEST(RecordLayout, WholesAreLittleEndianAndPerIIsWrittenInPlace) {
  Buffer b{};
  const unsigned char le[4] = {0xFE, 0xFF, 0xFF, 0xFF};  // -2
  std::copy(std::begin(le), std::end(le), b.begin() + 110);
  // 0xFFFFFFFE is -2 in two's complement; with the low byte first the sign sits in the last byte,
  // b[113].
  EXPECT_EQ(MspRecord(b.data()).Amortizacion(), -2);

  // Starting from zeros and comparing all 256 bytes shows two things at once: the four bytes land
  // at 145 to 148, and no other byte has become nonzero. The four bytes of 0x01020304 differ from
  // each other, so a swapped order would show as well.
  Buffer w{};
  MspRecord(w.data()).set_Per_I(0x01020304);
  const Buffer expected = [] {
    Buffer e{};
    e[145] = 0x04, e[146] = 0x03, e[147] = 0x02, e[148] = 0x01;
    return e;
  }();
  EXPECT_EQ(w, expected);
  EXPECT_EQ(MspRecord(w.data()).Per_I(), 0x01020304);
}

// One text field under test. The width counts every byte of the field, including the one a stored
// text leaves for its NUL; a field that has no NUL may still be read at full width.
struct TextCase {
  const char* field;
  int offset;
  int width;
  std::function<std::string_view(unsigned char*)> read;
};

TEST(RecordLayout, TextsEndAtTheirFirstNulAndNeverPastTheirWidth) {
  const std::vector<TextCase> cases = {
      {"MSP:EMPLEADO", 0, 21, [](unsigned char* b) { return MspRecord(b).EMPLEADO(); }},
      {"MSP:Prestamo", 21, 57, [](unsigned char* b) { return MspRecord(b).Prestamo(); }},
      {"MSP:Pag_Interes", 127, 2, [](unsigned char* b) { return MspRecord(b).Pag_Interes(); }},
      {"MSP:Tp_Ano", 185, 2, [](unsigned char* b) { return MspRecord(b).Tp_Ano(); }},
      {"CMP:Cpto_K", 36, 10, [](unsigned char* b) { return CmpRecord(b).Cpto_K(); }},
      {"CMP:Cpto_I", 46, 5, [](unsigned char* b) { return CmpRecord(b).Cpto_I(); }},
      {"CMP:Cpto_S", 69, 13, [](unsigned char* b) { return CmpRecord(b).Cpto_S(); }},
      {"CMP:Cpto_KN", 96, 10, [](unsigned char* b) { return CmpRecord(b).Cpto_KN(); }},
      {"CPT:Codigo", 0, 5, [](unsigned char* b) { return CptRecord(b).Codigo(); }},
  };
  for (const TextCase& c : cases) {
    // A field full of letters with no NUL reads its whole width, not the
    // letters of the next field.
    Buffer b;
    b.fill('x');
    // The field holds 'A' and its surroundings 'x', so a read that starts early or runs on picks
    // up an 'x'. The NUL then goes to the second byte, which lies inside the narrowest fields too,
    // since those are 2 bytes wide.
    std::fill_n(b.begin() + c.offset, c.width, 'A');
    EXPECT_EQ(c.read(b.data()), std::string(static_cast<std::size_t>(c.width), 'A')) << c.field;
    // A NUL inside ends it.
    b[static_cast<std::size_t>(c.offset + 1)] = 0;
    EXPECT_EQ(c.read(b.data()), "A") << c.field;
  }
}

// The views read texts a word at a time; every place of the first NUL,
// inside the field, at its end or past it, and every byte value before it,
// must read as codec::LoadText reads it; the concept codes and the loan
// number handed to the balance service with them.
TEST(RecordLayout, TextsReadAWordAtATimeAsTheCodecReadsThem) {
  // One field for the sweep below. The record size bounds where the NUL is placed; an empty code
  // function converts to false, which is how plain texts skip the concept code checks.
  struct Field {
    const char* name;
    std::size_t offset, width, record;
    std::function<std::string_view(unsigned char*)> read;
    std::function<ConceptCode(unsigned char*)> code;  // empty for a field that is no code
  };
  const std::vector<Field> fields = {
      {"MSP:EMPLEADO", 0, 21, DORVA_MSP_SIZE, [](unsigned char* b) { return MspRecord(b).EMPLEADO(); }, {}},
      {"MSP:Prestamo", 21, 57, DORVA_MSP_SIZE, [](unsigned char* b) { return MspRecord(b).Prestamo(); }, {}},
      {"MSP:Pag_Interes",
       127,
       2,
       DORVA_MSP_SIZE,
       [](unsigned char* b) { return MspRecord(b).Pag_Interes(); },
       {}},
      {"MSP:Tp_Ano",
       185,
       DORVA_MSP_TP_ANO_WIDTH,
       DORVA_MSP_SIZE,
       [](unsigned char* b) { return MspRecord(b).Tp_Ano(); },
       {}},
      {"CMP:Cpto_K", 36, 10, DORVA_CMP_SIZE, [](unsigned char* b) { return CmpRecord(b).Cpto_K(); },
       [](unsigned char* b) { return CmpRecord(b).Cpto_K_Code(); }},
      {"CMP:Cpto_I", 46, 5, DORVA_CMP_SIZE, [](unsigned char* b) { return CmpRecord(b).Cpto_I(); },
       [](unsigned char* b) { return CmpRecord(b).Cpto_I_Code(); }},
      {"CMP:Cpto_S", 69, 13, DORVA_CMP_SIZE, [](unsigned char* b) { return CmpRecord(b).Cpto_S(); },
       [](unsigned char* b) { return CmpRecord(b).Cpto_S_Code(); }},
      {"CMP:Cpto_KN", 96, DORVA_CMP_CPTO_KN_WIDTH, DORVA_CMP_SIZE,
       [](unsigned char* b) { return CmpRecord(b).Cpto_KN(); },
       [](unsigned char* b) { return CmpRecord(b).Cpto_KN_Code(); }},
      {"CPT:Codigo", 0, 5, DORVA_CPT_SIZE, [](unsigned char* b) { return CptRecord(b).Codigo(); },
       [](unsigned char* b) { return CptRecord(b).Codigo_Code(); }},
  };
  // 0x01 and bytes from 0x80 up after a NUL are what a word-wise search
  // can mistake for a NUL.
  const unsigned char fillers[] = {'A', ' ', 0x01, 0x7f, 0x80, 0xff};
  for (const Field& f : fields) {
    for (const unsigned char filler : fillers) {
      // The first NUL at each place of the record from the field's start
      // on, or none at all (the place past the record).
      for (std::size_t nul = 0; nul <= f.record - f.offset; ++nul) {
        // The filler covers all 256 bytes, also those behind the record, so when no NUL is placed
        // the buffer holds no zero byte at all and the field's width alone must end the text.
        Buffer b;
        b.fill(filler);
        // The last round has f.offset + nul equal to the record's size and leaves the record
        // without a NUL.
        if (f.offset + nul < f.record) b[f.offset + nul] = 0;
        // The codec's reading of the same bytes is the reference; the word-wise view has to agree
        // with it for each filler and each place of the NUL.
        const std::string_view expected = codec::LoadText(b.data() + f.offset, f.width);
        const std::string_view got = f.read(b.data());
        // The text must be a view into the record's own bytes, starting at the field, not a copy.
        // It therefore stays valid no longer than the buffer does.
        EXPECT_EQ(got.data(), reinterpret_cast<const char*>(b.data() + f.offset)) << f.name;
        EXPECT_EQ(got, expected) << f.name << " NUL at " << nul << " filler " << int{filler};
        if (f.code) {
          const ConceptCode code = f.code(b.data());
          EXPECT_EQ(code.view(), ConceptCode(expected).view()) << f.name << " NUL at " << nul;
          // The constructor with a length does not stop at a NUL, so the bytes behind a short code
          // are compared too. Stale or random bytes there would pass the view() check above and
          // fail here.
          EXPECT_EQ(std::string(code.c_str(), 5), std::string(ConceptCode(expected).c_str(), 5)) << f.name;
        }
        if (f.name == std::string("MSP:Prestamo")) {
          std::array<char, DORVA_MSP_PRESTAMO_WIDTH + 1> spare;
          // The spare buffer starts as '#', not as zeros, so the result cannot lean on bytes that
          // happened to be zero before the call. It has room for a text of full width and one byte
          // more.
          spare.fill('#');
          EXPECT_EQ(std::string(MspRecord(b.data()).Prestamo(spare)), std::string(expected)) << nul;
        }
      }
    }
  }
}

// With a width of 5, "ABCDEFG" keeps four characters and a NUL, and the returned count is that of
// the characters kept, not of those offered. The sixth byte is a guard behind the field.
TEST(RecordLayout, StoringATextKeepsWidthLessOneCharactersAndNulFillsTheRest) {
  unsigned char field[6];
  std::fill(std::begin(field), std::end(field), 0xEE);
  EXPECT_EQ(codec::StoreText(field, 5, "ABCDEFG"), 4u);
  EXPECT_EQ(codec::LoadText(field, 5), "ABCD");
  EXPECT_EQ(field[4], 0);
  EXPECT_EQ(field[5], 0xEE);  // never past the field
  // The shorter text goes over "ABCD": bytes 2 and 3 held 'C' and 'D' and must become zero, or the
  // old characters would stay in the record behind the new text.
  EXPECT_EQ(codec::StoreText(field, 5, "K1"), 2u);
  EXPECT_EQ(field[2], 0);
  EXPECT_EQ(field[3], 0);
}

// One date field under test; its reader turns the four packed bytes into a day number, where 0
// stands for no date.
struct DateCase {
  const char* field;
  int offset;
  std::function<DayNumber(unsigned char*)> read;
};

TEST(RecordLayout, DatesArePackedDayMonthYearAtTheirOffsets) {
  const std::vector<DateCase> cases = {
      {"MSP:F_Prestamo", 78, [](unsigned char* b) { return MspRecord(b).F_Prestamo(); }},
      {"MSP:F_Ult_Dscto", 157, [](unsigned char* b) { return MspRecord(b).F_Ult_Dscto(); }},
      {"MSP:F_Ult_Int", 161, [](unsigned char* b) { return MspRecord(b).F_Ult_Int(); }},
      {"CPR:F_Ini", 203, [](unsigned char* b) { return CprRecord(b).F_Ini(); }},
      {"CPR:F_Fin", 207, [](unsigned char* b) { return CprRecord(b).F_Fin(); }},
  };
  // The expected day comes from DaysFromCivil, so this test pins down the packing and the offsets,
  // not the calendar arithmetic.
  const DayNumber june5 = static_cast<DayNumber>(DaysFromCivil(2026, 6, 5));
  for (const DateCase& c : cases) {
    Buffer b{};
    EXPECT_EQ(c.read(b.data()), 0) << c.field << ": four zero bytes are no date";
    const std::size_t o = static_cast<std::size_t>(c.offset);
    // The year takes two bytes, low byte first: 0xEA + 0x07 * 256 = 234 + 1792 = 2026.
    b[o] = 5, b[o + 1] = 6, b[o + 2] = 0xEA, b[o + 3] = 0x07;  // 05.06.2026
    EXPECT_EQ(c.read(b.data()), june5) << c.field;
  }
}

TEST(RecordLayout, FUltIntIsWrittenAsAPackedDateAndZeroAsFourZeroBytes) {
  // The 0x55 filling marks bytes the setter has no business with: 160 and 165 lie directly before
  // and behind the four bytes of the date and must keep it.
  Buffer b;
  b.fill(0x55);
  MspRecord msp(b.data());
  msp.set_F_Ult_Int(static_cast<DayNumber>(DaysFromCivil(2026, 1, 10)));
  EXPECT_EQ(b[161], 10);
  EXPECT_EQ(b[162], 1);
  EXPECT_EQ(b[163], 0xEA);
  EXPECT_EQ(b[164], 0x07);
  EXPECT_EQ(b[160], 0x55);
  EXPECT_EQ(b[165], 0x55);
  msp.set_F_Ult_Int(0);
  // The bytes are read back as a packed date, not through the view, so a leftover day, month or
  // year from 10.01.2026 would show.
  EXPECT_EQ(codec::LoadDate(b.data() + 161), codec::PackedDate{});
}

// The field is 5 bytes wide, so "SEG01" loses its last character to the NUL in b[4]. Whether
// ConceptCode or set_Codigo makes the cut is left open; the bytes in the record are what counts.
TEST(RecordLayout, ConceptCodeIsWrittenCutToFourCharacters) {
  Buffer b;
  b.fill(0x55);
  CptRecord(b.data()).set_Codigo(ConceptCode("SEG01"));
  EXPECT_EQ(CptRecord(b.data()).Codigo(), "SEG0");
  EXPECT_EQ(b[4], 0);
  EXPECT_EQ(b[5], 0x55);
}

// The 4 and the 8 are the sizes of a packed date and of a double. The records may have room behind
// their last field, but a table row must end exactly with its value.
TEST(RecordLayout, RecordSizesHoldTheirLastField) {
  EXPECT_GE(DORVA_MSP_SIZE, DORVA_MSP_TP_ANO + DORVA_MSP_TP_ANO_WIDTH);
  EXPECT_GE(DORVA_CMP_SIZE, DORVA_CMP_CPTO_KN + DORVA_CMP_CPTO_KN_WIDTH);
  EXPECT_GE(DORVA_CPR_SIZE, DORVA_CPR_F_FIN + 4);
  EXPECT_GE(DORVA_TNM_SIZE, DORVA_TNM_DIAS_P + 8);
  EXPECT_EQ(DORVA_TAB_VALOR + 8, DORVA_TAB_ROW_SIZE);
}

}  // namespace
}  // namespace dorva::host
