#pragma once

#include <QByteArray>
#include <QTest>

// Texts on which reading JSON text must agree with QJsonDocument: valid,
// invalid and borderline ones. (Kept out of the test class's file: the raw
// strings would confuse moc.)
inline void addTextReadingRows()
{
    const auto row = [](const char *tag, const QByteArray &json) { QTest::newRow(tag) << json; };
    row("plain", R"({"text":"a","flag":true,"big":12,"ratio":1.5})");
    row("whitespace", " \t\r\n{ \"text\" :\n\"a\" , \"flag\":false }\n ");
    row("escapes", R"({"text":"q\"b\\s\/n\nt\tr\rb\bf\fu\u00e9\u0661"})");
    row("surrogate-pair", R"({"text":"\ud83d\ude00"})");
    row("lone-high-surrogate", R"({"text":"\ud83d x"})");
    row("lone-low-surrogate", R"({"text":"\ude00"})");
    row("utf8-text", "{\"text\":\"\xc3\xa9\xd9\xa1\xf0\x9f\x98\x80\"}");
    row("invalid-utf8", "{\"text\":\"\xc3\x28\"}");
    row("overlong-utf8", "{\"text\":\"\xc0\xaf\"}");
    row("overlong-utf8-three-bytes", "{\"text\":\"\xe0\x80\xaf\"}");
    row("overlong-utf8-four-bytes", "{\"text\":\"\xf0\x80\x80\xaf\"}");
    row("surrogate-in-utf8", "{\"text\":\"\xed\xa0\x80\"}");
    row("beyond-unicode-utf8", "{\"text\":\"\xf4\x90\x80\x80\"}");
    row("truncated-utf8", "{\"text\":\"\xe2\x80\"}");
    row("truncated-utf8-at-end", "{\"text\":\"\xe2\x80");
    row("stray-continuation-utf8", "{\"text\":\"a\x80" "b\"}");
    row("noncharacter-utf8", "{\"text\":\"\xef\xbf\xbe\xef\xbf\xbf\"}");
    row("last-code-point-utf8", "{\"text\":\"\xf4\x8f\xbf\xbf\"}");
    row("long-mixed-text", "{\"text\":\"Building 12, \\\"Al Noor\\\" Tower\\nWay 7 \\\\ \xd9\x85\xd8\xa8\xd9\x86\xd9\x89 \\u2013 Oman and a plain tail longer than sixteen\"}");
    row("escape-after-arabic", "{\"text\":\"\xd8\xb3\xd9\x88\xd9\x82\\n\\u0041\\u00e9\\u0000\"}");
    row("control-char", "{\"text\":\"a\x01b\"}");
    row("raw-newline", "{\"text\":\"a\nb\"}");
    row("bad-escape", R"({"text":"\x"})");
    row("short-unicode", R"({"text":"\u12"})");
    row("numbers", R"({"big":-9223372036854775808,"ratio":-0.0,"numbers":[0,-0,1e2,1E-2,2.5e+3,-12]})");
    row("int64-max", R"({"big":9223372036854775807})");
    row("int64-overflow", R"({"big":9223372036854775808,"ratio":18446744073709551616})");
    // Qt keeps every integral number that fits 64 bits as an integer, -0
    // and numbers written with a fraction or an exponent alike.
    row("negative-zero-forms", R"({"ratio":-0.0,"maybeRatio":-0e0,"big":-0,"numbers":[-0.0,-0.000e10,-0e-0,0.0]})");
    row("integral-fraction-and-exponent", R"({"ratio":1.0,"count":2.50e1,"big":100e-2,"numbers":[1.00,1e0,1.5e1]})");
    row("beyond-2-53-written-as-double",
        R"({"ratio":9007199254740993.0,"big":9007199254740993e0,"maybeRatio":1e17,"numbers":[9.007199254740993e15,1e18,-1e17]})");
    row("int64-edges-written-as-double",
        R"({"ratio":-9223372036854775808.0,"big":-9223372036854775809,"maybeBig":-9.2e18,"numbers":[9223372036854775807.0,-9223372036854775809.0]})");
    row("beyond-int64", R"({"ratio":9223372036854775808,"maybeRatio":-9.3e18,"numbers":[1e19,-1e19,18446744073709551616,9223372036854775806.5]})");
    row("fraction-rounding-to-integral", R"({"ratio":1.0000000000000000000000001,"big":4611686018427387904.5})");
    row("long-digits", R"({"ratio":123456789012345678901234567890,"numbers":[12345678901234567890e-10,0.1]})");
    row("denormal", R"({"ratio":4.9e-324})");
    row("underflow-to-zero", R"({"ratio":2.4e-324})");
    row("huge-double", R"({"ratio":1e400})");
    row("tiny-double", R"({"ratio":1e-400})");
    row("leading-zero", R"({"big":01})");
    row("bare-dot", R"({"ratio":1.})");
    row("dot-first", R"({"ratio":.5})");
    row("plus-sign", R"({"ratio":+1})");
    row("minus-only", R"({"big":-})");
    row("integral-double-for-int", R"({"big":3.0})");
    row("duplicate-key", R"({"text":"first","text":"second"})");
    row("duplicate-key-among-many", R"({"a":1,"text":"first","b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"text":"second","i":9})");
    row("duplicate-escaped-key", R"({"text":"first","text":"second","flag":true})");
    row("keys-out-of-order", R"({"numbers":[1],"ratio":2.5,"big":3,"flag":true,"text":"z","items":[{"name":"n"}]})");
    // Qt's parser orders keys by code point when written as they are, by
    // UTF-16 unit when escaped; the two orders differ between characters
    // from U+E000 to U+FFFF and those beyond.
    row("keys-beyond-the-bmp-raw", "{\"\xf0\x9f\x98\x80\":1,\"\xef\xbf\xbf\":2,\"a\":3,\"\xee\x80\x80\":4,\"\xf0\x90\x80\x80x\":5}");
    row("keys-beyond-the-bmp-escaped", R"({"\ud83d\ude00":1,"\uffff":2,"a":3,"\ue000":4,"\ud800\udc00x":5})");
    row("keys-beyond-the-bmp-mixed",
        "{\"items\":[{\"\xf0\x9f\x98\x80\":1,\"\\uffff\":2,\"\xee\x80\x80\\n\":4,\"\\ud800\\udc00x\":5,\"\xef\xbf\xbf\":6}]}");
    // A byte order mark starting a text: kept where the text has escapes,
    // dropped from what Qt gives of one without, though not from its bytes.
    row("byte-order-mark-starting-escaped-texts",
        "{\"text\":\"\\ufeffa\",\"words\":[\"\\ufeff\\ufeff\",\"\xef\xbb\xbf\\n\",\"\\ufeff\"],\"\\ufeff\\ufeff\":1,\"\\ufeff\":2}");
    row("byte-order-mark-starting-text", "{\"maybeText\":\"\xef\xbb\xbf" "b\",\"flag\":true}");
    row("byte-order-mark-starting-key", "{\"\xef\xbb\xbftext\":\"a\",\"flag\":true}");
    row("escaped-key", R"({"key\u005fx":"via escape"})");
    row("non-ascii-key", "{\"t\xc3\xa9xt\":\"x\",\"text\":\"y\"}");
    row("nested", R"({"items":[{"name":"a"},[],{"name":{"x":1}},{}],"dictionary":{"a":[1,{"b":null}],"c":"d"}})");
    row("trailing-comma-object", R"({"text":"a",})");
    row("trailing-comma-array", R"({"numbers":[1,]})");
    row("missing-colon", R"({"text" "a"})");
    row("single-quotes", R"({'text':'a'})");
    row("trailing-garbage", R"({"text":"a"} x)");
    row("two-roots", R"({} {})");
    row("unterminated", R"({"text":"a")");
    row("unterminated-string", R"({"text":"a)");
    row("empty", "");
    row("only-space", "  ");
    row("bom", "\xef\xbb\xbf{\"text\":\"a\"}");
    row("array-root", R"([{"text":"a"}])");
    row("string-root", R"("text")");
    row("null-root", "null");
    row("literals", R"({"flag":true,"maybeText":null,"text":false})");
    row("bad-literal", R"({"flag":tru})");
    row("nul-inside", QByteArray("{\"text\":\"a\"}\0", 13));
    row("deep-500", QByteArray(500, '[') + QByteArray(500, ']'));
    row("deep-1100", QByteArray("{\"items\":") + QByteArray(1100, '[') + QByteArray(1100, ']') + "}");
    // Qt's parser takes 1,024 levels of containers, and texts beyond JSON:
    // any character escaped, control characters as they are, a byte order
    // mark first, numbers without digits on one side of the point.
    row("deep-1024-arrays", QByteArray(1024, '[') + QByteArray(1024, ']'));
    row("deep-1025-arrays", QByteArray(1025, '[') + QByteArray(1025, ']'));
    row("deep-1024-objects", QByteArray("{\"a\":").repeated(1023) + "{}" + QByteArray(1023, '}'));
    row("deep-1025-objects", QByteArray("{\"a\":").repeated(1024) + "{}" + QByteArray(1024, '}'));
    row("escaped-other-characters", R"({"text":"\x\a\'\%\ ","t\\e\xt":"key"})");
    row("escaped-utf8-byte", "{\"text\":\"\\\xc3\xa9\"}");
    row("escaped-bytes-then-utf8", "{\"text\":\"\\\xc3\xc3\xa9\",\"words\":[\"\\\xc3\",\"\\\x80\"]}");
    // Each escape is one UTF-16 unit: a surrogate without its other half
    // stays on its own, in texts and keys.
    row("surrogates-on-their-own",
        R"({"text":"\ud800\u0041","words":["\ud800\ud800","\udc00\ud800","\ud800x","\udbff","a\udfff"],)"
        R"("\ud800":1,"\ud800\udc00":2,"\uDBFF\uDFFF":3,"t\udc00xt":4})");
    row("surrogate-then-bad-escape", R"({"text":"a\ud800\u12"})");
    row("keys-surrogates-and-beyond-the-bmp",
        "{\"\\udd0b\":1,\"\xf0\x9f\x98\x80\":2,\"\\udbff\":3,\"\\ud83d\\ude01\":4,\"a\":5}");
    static const char controls[] = "{\"te\x01xt\":\"\x1f\\n\x00\",\"text\":\"\x7f\tb\"}";
    row("control-characters-everywhere", QByteArray(controls, sizeof controls - 1));
    row("bom-then-space", "\xef\xbb\xbf \n{\"text\":\"a\"}");
    row("space-then-bom", " \xef\xbb\xbf{\"text\":\"a\"}");
    row("numbers-beyond-json", R"({"ratio":-.5,"big":1.,"numbers":[.5,1.e5,-0.,0.e0,-.0e-0,1.E+2]})");
    row("not-numbers", R"({"numbers":[.]})");
    row("minus-dot", R"({"numbers":[-.]})");
    row("exponent-alone", R"({"numbers":[e5]})");
    row("minus-exponent", R"({"numbers":[-e5]})");
    row("bare-exponent-sign", R"({"numbers":[1e+]})");
}
