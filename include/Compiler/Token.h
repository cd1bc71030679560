// Token record of the text front end, the numbered token kinds, and the
// process-wide table of kind texts that every diagnostic of the front end
// shows. The table is empty at load and filled once, under a lock, when the
// first scanner of a dialect is set up; reading it through kindToString is
// safe from any thread at any time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

namespace CompilerVimraIR {
void prepare_token_class();
}

namespace CompilerParser {

struct Token {
    // Kinds are numbered; the numbers appear in diagnostics ("Expected(int)
    // '59'"), so they must not move. Kinds of the generic statement grammar
    // that no statement names are left without an enumerator.
    enum Kind : std::int32_t {
        None = 0,

        // Generic statement grammar; the VimraIR scanner never produces these.
        VersionKeyword = 1,
        GateKeyword = 7,
        OpaqueKeyword = 8,
        IfKeyword = 14,
        ElseKeyword = 15,
        GPhaseKeyword = 41,
        InverseModifier = 42,
        PowerModifier = 43,
        ControlModifier = 44,
        NegControlModifier = 45,
        ResetKeyword = 49,
        MeasureKeyword = 50,
        BarrierKeyword = 51,
        TrueLiteral = 52,
        FalseLiteral = 53,

        // Punctuation and operators.
        LBracket = 54,
        RBracket = 55,
        LBrace = 56,
        RBrace = 57,
        LParen = 58,
        RParen = 59,
        Colon = 60,
        Semicolon = 61,
        EndOfFile = 62,
        Dot = 63,
        Comma = 64,
        Equals = 65,
        Arrow = 66,
        Plus = 67,
        DoublePlus = 68,
        Minus = 69,
        Asterisk = 70,
        DoubleAsterisk = 71,
        Slash = 72,
        Percent = 73,
        Pipe = 74,
        DoublePipe = 75,
        Ampersand = 76,
        DoubleAmpersand = 77,
        Caret = 78,
        At = 79,
        Tilde = 80,
        ExclamationPoint = 81,
        EqualsEquals = 82,
        NotEquals = 83,
        PlusEquals = 84,
        MinusEquals = 85,
        AsteriskEquals = 86,
        SlashEquals = 87,
        AmpersandEquals = 88,
        PipeEquals = 89,
        TildeEquals = 90,
        CaretEquals = 91,
        LeftShiftEquals = 92,
        RightShiftEquals = 93,
        PercentEquals = 94,
        DoubleAsteriskEquals = 95,
        LessThan = 96,
        LessThanEquals = 97,
        GreaterThan = 98,
        GreaterThanEquals = 99,
        LeftShift = 100,
        RightShift = 101,

        // The generic gate call takes this kind as the gate "s".
        SGateKeyword = 109,

        DoubleQuote = 110,
        SingleQuote = 111,
        Backslash = 112,

        Identifier = 113,
        StringLiteral = 115,
        IntegerLiteral = 116,
        FloatLiteral = 117,

        // Function names of expressions.
        Sin = 118,
        Cos = 119,
        Tan = 120,
        Exp = 121,
        Ln = 122,
        Sqrt = 123,

        // Pragma comments; no scanner of this library produces them.
        PragmaI = 124,
        PragmaO = 125,

        // VimraIR keywords, named as they are spelled.
        VIMRAIR = 126,
        INCLUDE = 127,
        PI = 128,
        QINIT = 129,
        CREG = 130,
        Q = 131,
        C = 132,
        BARRIER = 133,
        QGATE = 134,
        ENDQGATE = 135,
        ECHO = 136,
        H = 137,
        X = 138,
        NOT = 139,
        P = 140,
        T = 141,
        S = 142,
        Y = 143,
        Z = 144,
        X1 = 145,
        Y1 = 146,
        Z1 = 147,
        I = 148,
        U2 = 149,
        RPHI = 150,
        U3 = 151,
        U4 = 152,
        RX = 153,
        RY = 154,
        RZ = 155,
        U1 = 156,
        CNOT = 157,
        CZ = 158,
        CU = 159,
        ISWAP = 160,
        SQISWAP = 161,
        SWAP = 162,
        ISWAPTHETA = 163,
        CR = 164,
        CP = 165,
        RXX = 166,
        RYY = 167,
        RZZ = 168,
        RZX = 169,
        TOFFOLI = 170,
        DAGGER = 171,
        ENDDAGGER = 172,
        CONTROL = 173,
        ENDCONTROL = 174,
        QIF = 175,
        ELSE = 176,
        ENDQIF = 177,
        QWHILE = 178,
        ENDQWHILE = 179,
        MEASURE = 180,
        RESET = 181,

        REALEXP = 184,
        DoubleSlash = 185,
        SlashAsterisk = 186,
        AsteriskSlash = 187,
    };

    Kind kind = None;
    std::uint64_t start_line = 0;
    std::uint64_t start_column = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;
    std::int64_t int_value = 0;
    double float_value = 0.0;
    bool negative = false;
    // An integer literal that did not fit in 64 bits: int_value holds the
    // wrapped bits, text the literal as written (empty for every other
    // number).
    bool overflow = false;
    std::string text;

    // The kind's text; a kind without one (or before the table is filled)
    // writes the front end's "without string" diagnostic and yields
    // "<kind N>" instead of ending anything.
    static std::string kindToString(Kind kind);

    // The token as diagnostics describe it: the kind's text, then the
    // spelling or value in parentheses for names and literals.
    std::string toString() const;

    // Texts of the punctuation, operator, quote and identifier kinds.
    // Filled once per process; later calls change nothing.
    static void init_kind2string();

    // Empty until the front end fills it; made as the library loads and never
    // destroyed, so it is there for static initialisers and at exit. Read it
    // directly only on a thread that has filled it (or after a fill has
    // been seen to return); kindToString may be called from anywhere.
    static const std::unordered_map<Kind, std::string>& mp_kind_string();

private:
    friend void CompilerVimraIR::prepare_token_class();

    using KindTexts = std::initializer_list<std::pair<Kind, const char*>>;
    // Adds `texts` under the table's lock unless `filled` is already set.
    static void fill_once(bool& filled, KindTexts texts);
};

}  // namespace CompilerParser
