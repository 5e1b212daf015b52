// The tagged binary encoding, persistent objects and the object list archive.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lists/PersistentClasses.h"
#include "lists/VectorLists.h"
#include "support/AddressSpaceLimit.h"
#include "platform/Properties.h"
#include "support/TempPath.h"

using namespace vantor;

namespace {

using TBytes = std::vector<unsigned>;

// Each char goes through unsigned char, so bytes above 0x7F compare as 128 to 255 rather than as
// negative values.
TBytes BytesOf(const std::string& s) {
    TBytes bytes;
    for (char c : s) bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
}

// Each value is truncated to a char, and callers pass only values below 256.
std::string StringOf(const TBytes& bytes) {
    std::string s;
    for (unsigned b : bytes) s += static_cast<char>(b);
    return s;
}

// Runs a write callback against a TBinaryWriter over a string stream and returns the bytes
// produced.
template <class F>
std::string Written(F write) {
    std::ostringstream out;
    TBinaryWriter writer(out);
    write(writer);
    return out.str();
}

// A small archived object: version 0, an integer and a name.
class TArchiveItem : public TPersistentObject {
public:
    VANTOR_CLASS(TArchiveItem)
    TArchiveItem() = default;
    TArchiveItem(int value, std::string name) : value(value), name(std::move(name)) {}
    // The counter_ member increments live while each constructor shown here runs, and this
    // destructor decrements it. Tests expect 0 after freeing everything that saving, loading and
    // assigning created.
    ~TArchiveItem() override { --live; }

    // The base part is written first, then version 0, the value and the name. ReadArchive must
    // read them back in exactly this order.
    void WriteArchive(TVirtualWriter* writer) const override {
        TPersistentObject::WriteArchive(writer);
        writer->PutInteger(0);
        writer->PutInteger(value);
        writer->PutString(name);
    }
    // Any version other than 0 is rejected before the fields are read, which produces the
    // unknown-version message in the malformed-archive rows.
    void ReadArchive(TVirtualReader* reader) override {
        TPersistentObject::ReadArchive(reader);
        const int version = reader->GetInteger();
        if (version != 0) RaiseUnknownVersion(version);
        value = reader->GetInteger();
        name = reader->GetString();
    }

    int value = 0;
    std::string name;
    // Declared inline so the static counter needs no definition outside the class.
    static inline int live = 0;

private:
    // Its default constructor runs as part of each TArchiveItem constructor above, and that is
    // what increments live.
    struct TCounter {
        TCounter() { ++live; }
    } counter_;
};

// The function-local static builds the class info once, on first use, naming the class and its
// parent.
const TClassInfo& TArchiveItem::StaticClass() {
    static const TClassInfo info = DefineClass<TArchiveItem, TPersistentObject>("TArchiveItem");
    return info;
}
// Registration at static initialisation makes TArchiveItem creatable by name, which the list
// archives need when they read items back.
TClassRegistration registerArchiveItem(TArchiveItem::StaticClass());

// An object list that archives can name, so that lists can nest.
class TNestedList : public TPersistentObjectList {
public:
    VANTOR_CLASS(TNestedList)
    ~TNestedList() override { FreeItems(); }
};

const TClassInfo& TNestedList::StaticClass() {
    static const TClassInfo info = DefineClass<TNestedList, TPersistentObjectList>("TNestedList");
    return info;
}
// Registered so that a list archive naming TNestedList can create it while reading, which lets
// lists nest.
TClassRegistration registerNestedList(TNestedList::StaticClass());

// Overrides the signature with the four bytes SIG1. Saving writes them before the fields, and
// loading checks them.
class TSigned : public TArchiveItem {
public:
    VANTOR_CLASS(TSigned)
    std::string ArchiveSignature() const override { return "SIG1"; }
};

const TClassInfo& TSigned::StaticClass() {
    static const TClassInfo info = DefineClass<TSigned, TArchiveItem>("TSigned");
    return info;
}

} // namespace

// The first byte of each row is a tag chosen by the value's range: one payload byte for -128..127,
// two for -32768..32767, and four otherwise. Payloads are little-endian two's complement, so -129
// is 0xFF7F in 16 bits and is written 7F FF.
TEST(BinaryArchive, IntegersTakeTheSmallestEncoding) {
    struct Row {
        std::int32_t value;
        TBytes bytes;
    };
    const Row rows[] = {
        {0, {2, 0}},
        {127, {2, 0x7F}},
        {-128, {2, 0x80}},
        {128, {3, 0x80, 0x00}},
        {-129, {3, 0x7F, 0xFF}},
        {32767, {3, 0xFF, 0x7F}},
        {-32768, {3, 0x00, 0x80}},
        {32768, {4, 0x00, 0x80, 0x00, 0x00}},
        {-32769, {4, 0xFF, 0x7F, 0xFF, 0xFF}},
        {std::numeric_limits<std::int32_t>::min(), {4, 0, 0, 0, 0x80}},
    };
    for (const Row& row : rows) {
        const std::string data = Written([&](TBinaryWriter& w) { w.PutInteger(row.value); });
        EXPECT_EQ(BytesOf(data), row.bytes) << row.value;
        std::istringstream in(data);
        TBinaryReader reader(in);
        EXPECT_EQ(reader.GetInteger(), row.value);
    }
}

// Up to 255 bytes, a string takes a one-byte length after its tag. At 256 it switches to a
// four-byte little-endian length (00 01 00 00 = 256), so the headers are 2 and 5 bytes long.
TEST(BinaryArchive, StringsSwitchToTheLongFormAbove255Bytes) {
    const std::string s255(255, 'a'), s256(256, 'b');
    const std::string short_ = Written([&](TBinaryWriter& w) { w.PutString(s255); });
    const std::string long_ = Written([&](TBinaryWriter& w) { w.PutString(s256); });
    ASSERT_EQ(short_.size(), 2u + 255);
    EXPECT_EQ(BytesOf(short_.substr(0, 2)), (TBytes{6, 255}));
    ASSERT_EQ(long_.size(), 5u + 256);
    EXPECT_EQ(BytesOf(long_.substr(0, 5)), (TBytes{12, 0x00, 0x01, 0x00, 0x00}));

    // Three encodings are concatenated to check that each read consumes exactly its own bytes,
    // including those of the empty string.
    std::istringstream in(short_ + long_ + Written([](TBinaryWriter& w) { w.PutString(""); }));
    TBinaryReader reader(in);
    EXPECT_EQ(reader.GetString(), s255);
    EXPECT_EQ(reader.GetString(), s256);
    EXPECT_EQ(reader.GetString(), "");
}

TEST(BinaryArchive, WideAndUtf8StringsReadAsUtf8) {
    // "A", U+00E9, U+4E2D, U+1F600 (a surrogate pair), then a lone high surrogate.
    const TBytes wide = {18, 6, 0, 0, 0, 'A', 0, 0xE9, 0, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8};
    // The wide form's length counts 16-bit units (6 here), while the UTF-8 form's length counts
    // bytes (3). Both read back as UTF-8, and the lone surrogate becomes U+FFFD.
    const TBytes utf8 = {20, 3, 0, 0, 0, 0xE4, 0xB8, 0xAD};
    std::istringstream in(StringOf(wide) + StringOf(utf8));
    TBinaryReader reader(in);
    EXPECT_EQ(reader.GetString(), "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_EQ(reader.GetString(), "\xE4\xB8\xAD");
}

// The tag is followed by ten little-endian bytes of the 80-bit extended format: a 64-bit
// significand with an explicit leading bit, then the sign and a 15-bit exponent.
TEST(BinaryArchive, FloatsUseThe80BitFormat) {
    EXPECT_EQ(BytesOf(Written([](TBinaryWriter& w) { w.PutFloat(1.0); })),
              (TBytes{5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
    EXPECT_EQ(BytesOf(Written([](TBinaryWriter& w) { w.PutFloat(-2.5); })),
              (TBytes{5, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}));

    const double values[] = {0.0, -0.0, 1.0, -2.5, 0.1, 1e-310, -4.9e-324, 1.7976931348623157e308,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // Round trips compare bit patterns, so -0.0, subnormals, the largest double and both
    // infinities must come back exactly, not merely compare equal.
    for (double v : values) {
        std::istringstream in(Written([&](TBinaryWriter& w) { w.PutFloat(v); }));
        TBinaryReader reader(in);
        const double back = reader.GetFloat();
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(v)) << v;
    }
    // NaN only has to stay NaN; its payload is not compared.
    std::istringstream nan(Written([](TBinaryWriter& w) { w.PutFloat(std::nan("")); }));
    EXPECT_TRUE(std::isnan(TBinaryReader(nan).GetFloat()));
}

// ExtendedToDouble takes the raw ten bytes. An exponent beyond double's range gives infinity or a
// signed zero, an extended denormal becomes 0.0, and a 64-bit significand rounds to the nearest
// double.
TEST(BinaryArchive, ExtendedValuesBeyondDoubleRange) {
    struct Row {
        const char* name;
        TBytes bytes;  // significand (8 bytes) then sign and exponent
        double expected;
    };
    const Row rows[] = {
        {"1e5000 overflows", {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F - 0x10}, HUGE_VAL},
        {"-2^-16000 underflows", {0, 0, 0, 0, 0, 0, 0, 0x80, 0x7F, 0x81}, -0.0},
        {"extended denormal", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {"pi with 64 bits", {0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40}, 3.14159265358979323846},
    };
    for (const Row& row : rows) {
        std::uint8_t bytes[10];
        for (int i = 0; i < 10; ++i) bytes[i] = static_cast<std::uint8_t>(row.bytes[static_cast<std::size_t>(i)]);
        const double v = ExtendedToDouble(bytes);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(row.expected)) << row.name;
    }
}

TEST(BinaryArchive, ReaderRaisesReadErrorsOnWrongTagsAndShortData) {
    const std::string data = Written([](TBinaryWriter& w) {
        w.PutString("x");
        w.PutInteger(5);
        w.PutBoolean(true);
        w.PutListStart();
        w.PutListEnd();
    });
    std::istringstream in(data);
    TBinaryReader reader(in);
    auto expectTypeError = [](auto read) {
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_STREQ(e.what(), "TBinaryReader, read type error");
        }
    };
    expectTypeError([&] { reader.GetInteger(); });  // consumes the string's tag
    // Seeking the stream back to 0 lets the string be read again after the failed read consumed
    // its tag.
    in.seekg(0);
    EXPECT_EQ(reader.PeekTag(), atString);
    EXPECT_EQ(reader.GetString(), "x");
    // GetBoolean fails on the integer's tag and consumes it, so the next byte seen is the
    // integer's payload 5.
    expectTypeError([&] { reader.GetBoolean(); });
    EXPECT_EQ(reader.PeekTag(), 5);  // the integer's payload
    // A zero-length raw read with a null buffer reads nothing and does not raise.
    reader.GetRaw(nullptr, 0);
    std::uint8_t five;
    reader.GetRaw(&five, 1);
    EXPECT_EQ(five, 5);
    EXPECT_TRUE(reader.GetBoolean());
    EXPECT_FALSE(reader.AtListEnd());
    reader.GetListStart();
    EXPECT_TRUE(reader.AtListEnd());
    reader.GetListEnd();
    // At the end of the data, both peeking and reading raise EReadError instead of returning a
    // value.
    EXPECT_THROW(reader.PeekTag(), EReadError);
    EXPECT_THROW(reader.GetInteger(), EReadError);

    // Lengths that promise more than the stream holds fail without allocating them.
    for (const TBytes& bytes : {TBytes{12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, TBytes{18, 0xFF, 0xFF, 0xFF, 0x7F},
                                TBytes{12, 0xFF, 0xFF, 0xFF, 0xFF}, TBytes{4, 1, 2}}) {
        std::istringstream shortIn(StringOf(bytes));
        TBinaryReader shortReader(shortIn);
        // The row with tag 4 is read as an integer and the others as strings. Each holds less than
        // its header claims.
        EXPECT_THROW(shortIn.peek() == 4 ? (void)shortReader.GetInteger() : (void)shortReader.GetString(), EReadError);
    }
}

TEST(PersistentObject, ArchivesThroughStringsStreamsFilesAndClones) {
    TArchiveItem item(-70000, "name");
    TArchiveItem copy;
    // A save and load through a string restores both fields, including a value that needs the
    // four-byte encoding.
    copy.LoadArchiveFromString(item.SaveArchiveToString());
    EXPECT_EQ(copy.value, -70000);
    EXPECT_EQ(copy.name, "name");

    const std::filesystem::path file = test::TempPath("archive_test.bin");
    item.value = 12;
    item.SaveArchiveToFile(file.string());
    TArchiveItem fromFile;
    fromFile.LoadArchiveFromFile(file.string());
    EXPECT_EQ(fromFile.value, 12);
    // After the file is removed, loading raises an Exception whose message quotes the path.
    std::filesystem::remove(file);
    try {
        fromFile.LoadArchiveFromFile(file.string());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "File not found: \"" + file.string() + "\"");
    }

    // The clone is a new object of the dynamic class with the same fields, and the unique_ptr owns
    // it.
    const std::unique_ptr<TPersistentObject> clone = item.CloneObject();
    auto* typed = dynamic_cast<TArchiveItem*>(clone.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->value, 12);
    EXPECT_EQ(typed->name, "name");

    // Assign from another class follows the platform's rules.
    TPersistentObjectList other;
    EXPECT_THROW(copy.Assign(&other), EConvertError);
}

TEST(PersistentObject, SignatureIsWrittenAndChecked) {
    TSigned item;
    item.value = 3;
    // The signature comes first in the saved data. Replacing it below makes loading raise
    // EInvalidFileSignature before any field is read.
    const std::string data = item.SaveArchiveToString();
    EXPECT_EQ(data.substr(0, 4), "SIG1");
    TSigned back;
    back.LoadArchiveFromString(data);
    EXPECT_EQ(back.value, 3);
    try {
        back.LoadArchiveFromString("SIG2" + data.substr(4));
        ADD_FAILURE() << "no error";
    } catch (const EInvalidFileSignature& e) {
        EXPECT_STREQ(e.what(), "Invalid file signature");
    }
    // Without a signature nothing precedes the archive.
    TArchiveItem plain;
    EXPECT_EQ(static_cast<unsigned char>(plain.SaveArchiveToString()[0]), atInt8);
}

TEST(PersistentObject, AbsentWriterOrReaderIsAnAssertion) {
    TArchiveItem item;
    try {
        // Calling the base WriteArchive or ReadArchive with null raises EAssertionFailed, which
        // names the PersistentClasses unit.
        item.TPersistentObject::WriteArchive(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Unit(), "PersistentClasses");
    }
    EXPECT_THROW(item.TPersistentObject::ReadArchive(nullptr), EAssertionFailed);
}

TEST(PersistentObjectList, EditingOperations) {
    TArchiveItem a, b, c, d;
    TPersistentObjectList list;
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    // Capacity goes from 0 to 16 with the first additions. Insert accepts indexes 0 to Count, so
    // index 3 appends after c, a, b.
    EXPECT_EQ(list.Capacity(), 16);
    list.Insert(0, &c);
    list.Insert(3, &d);
    EXPECT_EQ(std::vector<TObject*>(list.List(), list.List() + list.Count()),
              (std::vector<TObject*>{&c, &a, &b, &d}));
    // Remove returns the index the item had, or -1 when the item is absent.
    EXPECT_EQ(list.Remove(&a), 1);
    EXPECT_EQ(list.Remove(&a), -1);
    EXPECT_EQ(list.IndexOf(&d), 2);
    // Deleting c leaves b and d, and Pop removes and returns the last entry, d.
    list.Delete(0);
    EXPECT_EQ(list.Pop(), &d);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), &b);
    // With Count 1, both -1 and 2 fall outside 0 to Count and raise EListError.
    for (auto bad : {-1, 2}) {
        try {
            list.Insert(bad, &a);
            ADD_FAILURE() << "no error";
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), "Invalid list index");
        }
    }
    EXPECT_THROW(list.Delete(1), EListError);
    // SetCount grows the list with null entries, and shrinking the capacity to 1 also cuts Count
    // to 1.
    list.SetCount(3);
    EXPECT_EQ(list.Items(2), nullptr);
    list.SetCapacity(1);
    EXPECT_EQ(list.Count(), 1);
    // Clear empties the list and drops its capacity to 0. Pop on the empty list then returns
    // nullptr instead of raising.
    list.Clear();
    EXPECT_EQ(list.Pop(), nullptr);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(PersistentObjectList, SortsWithTheComparison) {
    std::vector<std::unique_ptr<TArchiveItem>> items;
    TPersistentObjectList list;
    for (int v : {5, 3, 9, 1, 3, 7, 0, 8, 2, 6, 4, 9}) {
        items.push_back(std::make_unique<TArchiveItem>(v, ""));
        list.Add(items.back().get());
    }
    // The comparison returns a negative, zero or positive int, and the duplicated 3 and 9 check
    // that equal keys are handled.
    list.Sort([](TObject* x, TObject* y) {
        return static_cast<TArchiveItem*>(x)->value - static_cast<TArchiveItem*>(y)->value;
    });
    std::vector<int> sorted;
    for (int i = 0; i < list.Count(); ++i) sorted.push_back(static_cast<TArchiveItem*>(list.Items(i))->value);
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 9}));
}

TEST(PersistentObjectList, ArchiveNamesEachClassOnceAndReadsItBack) {
    TPersistentObjectList list;
    // The list owns these items and frees them with FreeItems after saving. The null entry is
    // archived too.
    for (int v : {1, 2, 3}) list.Add(new TArchiveItem(v, "i"));
    list.Add(nullptr);
    const std::string data = list.SaveArchiveToString();
    list.FreeItems();

    // Only the first item is preceded by the class name. The later items start with an integer
    // index (0) into the names already written, followed by their version, value and name.
    const std::string item1 = StringOf({2, 0, 2, 1, 6, 1, 'i'});
    const std::string expected = StringOf({2, 0, 1}) + StringOf({6, 12}) + "TArchiveItem" + item1 +
                                 StringOf({2, 0, 2, 0, 2, 2, 6, 1, 'i'}) + StringOf({2, 0, 2, 0, 2, 3, 6, 1, 'i'}) +
                                 StringOf({8, 2, 0, 0});
    EXPECT_EQ(BytesOf(data), BytesOf(expected));

    TPersistentObjectList back;
    // Reading creates new TArchiveItem objects by class name, and the list back owns them.
    back.LoadArchiveFromString(data);
    ASSERT_EQ(back.Count(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<TArchiveItem*>(back.Items(i))->value, i + 1);
    EXPECT_EQ(back.Items(3), nullptr);

    // Assign copies deeply: new items of the same content.
    TPersistentObjectList copy;
    copy.Assign(&back);
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_NE(copy.Items(0), back.Items(0));
    EXPECT_EQ(static_cast<TArchiveItem*>(copy.Items(2))->value, 3);
    copy.FreeItemsAndClear();
    back.FreeItemsAndClear();
    // live returns to 0 only if every item that saving, loading and assigning created has been
    // destroyed.
    EXPECT_EQ(TArchiveItem::live, 0);
}

// An object list names the class of each item, so every list class must be found again on reading.
TEST(PersistentObjectList, EveryListClassReadsBackByName) {
    for (const TClassInfo* cls :
         {&TAffineVectorList::StaticClass(), &TVectorList::StaticClass(), &TQuaternionList::StaticClass(),
          &TTexPointList::StaticClass(), &TIntegerList::StaticClass(), &TSingleList::StaticClass(),
          &TByteList::StaticClass(), &TPersistentObjectList::StaticClass()}) {
        SCOPED_TRACE(cls->Name());
        TPersistentObjectList list;
        // Each list class is created through its class info and archived as the only item of an
        // object list. Read failures surface through EXPECT_NO_THROW, and the Count check guards
        // the class comparison.
        list.Add(static_cast<TPersistentObject*>(cls->Create(nullptr)));
        const std::string data = list.SaveArchiveToString();
        TPersistentObjectList back;
        EXPECT_NO_THROW(back.LoadArchiveFromString(data));
        if (back.Count() == 1) {
            EXPECT_EQ(&back.Items(0)->ClassType(), cls);
        }
        back.FreeItemsAndClear();
        list.FreeItemsAndClear();
    }
}

TEST(PersistentObjectList, MalformedArchivesRaiseTheirErrorsAndLeakNothing) {
    // Fragments of a valid archive: a class-name entry, and an item with version 0, value 7 and an
    // empty name.
    const std::string name = StringOf({6, 12}) + "TArchiveItem";
    const std::string item = StringOf({2, 0, 2, 7, 6, 0});
    struct Row {
        const char* what;
        std::string data;
        std::string message;
    };
    const Row rows[] = {
        {"version 1", StringOf({2, 1, 1, 0}), "TPersistentObjectList : unknown archive version 1"},
        {"no list start", StringOf({2, 0, 2}), "TBinaryReader, read type error"},
        {"float tag as item", StringOf({2, 0, 1, 5}), "Broken ObjectList archive"},
        {"class index before any name", StringOf({2, 0, 1, 2, 0}), "Broken ObjectList archive"},
        {"class index past the table", StringOf({2, 0, 1}) + name + item + StringOf({2, 1}) + item,
         "Broken ObjectList archive"},
        {"unknown class", StringOf({2, 0, 1, 6, 5}) + "TNone", "Class TNone not found"},
        {"not a persistent object", StringOf({2, 0, 1, 6, 10}) + "TComponent",
         "TComponent is not a persistent object class"},
        {"item of unknown version", StringOf({2, 0, 1}) + name + StringOf({2, 3}),
         "TArchiveItem : unknown archive version 3"},
        {"truncated after an item", StringOf({2, 0, 1}) + name + item, "Stream read error"},
    };
    // Every malformed archive must raise an EFilerError carrying the row's message. The list must
    // still own, and then free, every item it created.
    for (const Row& row : rows) {
        TPersistentObjectList list;
        try {
            list.LoadArchiveFromString(row.data);
            ADD_FAILURE() << row.what << ": no error";
        } catch (const EFilerError& e) {
            EXPECT_EQ(e.Message(), row.message) << row.what;
        }
        // What was read before the fault stays in the list.
        if (std::string(row.what) == "truncated after an item") {
            EXPECT_EQ(list.Count(), 1);
        }
        list.FreeItemsAndClear();
        EXPECT_EQ(TArchiveItem::live, 0) << row.what;
    }
}

TEST(PersistentObjectList, DeeplyNestedListsAreRefused) {
    std::string data;
    // Each level repeats version 0, a list start and the TNestedList class name, so the data asks
    // for 1000 nested lists. The reader refuses this depth with the broken-archive error.
    for (int i = 0; i < 1000; ++i) data += StringOf({2, 0, 1}) + StringOf({6, 11}) + "TNestedList";
    TNestedList list;
    try {
        list.LoadArchiveFromString(data);
        ADD_FAILURE() << "no error";
    } catch (const EFilerException& e) {
        EXPECT_STREQ(e.what(), "Broken ObjectList archive");
    }
    // A few levels are fine.
    TNestedList outer;
    // outer owns inner and inner owns the item, and the TNestedList destructor frees them at the
    // end of the test.
    auto* inner = new TNestedList;
    inner->Add(new TArchiveItem(4, "deep"));
    outer.Add(inner);
    TNestedList back;
    back.LoadArchiveFromString(outer.SaveArchiveToString());
    auto* innerBack = dynamic_cast<TNestedList*>(back.Items(0));
    ASSERT_NE(innerBack, nullptr);
    EXPECT_EQ(static_cast<TArchiveItem*>(innerBack->Items(0))->name, "deep");
}

// A few bytes that claim 2^31 - 1 items or bytes are refused when the data runs out, having
// allocated no more than the data that was there.
TEST(BinaryArchive, HostileCountsAreRefusedBeforeAllocating) {
    // An integer tag with the little-endian payload 0x7FFFFFFF, which is 2^31 - 1.
    const std::string claim = StringOf({4, 0xFF, 0xFF, 0xFF, 0x7F});
    struct Row {
        const char* what;
        std::function<void()> read;
    };
    const Row rows[] = {
        {"a vector list of 2^31 - 1 items",
         [&] {
             TAffineVectorList list;
             // After version 0, the claim gives the item count, but only a few bytes of items
             // follow.
             list.LoadArchiveFromString(StringOf({2, 0}) + claim + StringOf({2, 12, 1, 2, 3}));
         }},
        {"a string of 2^31 - 1 bytes",
         [&] {
             // The long-string tag, then the claim's four length bytes without its tag, then only
             // three bytes of text.
             std::istringstream in(StringOf({12}) + claim.substr(1) + "abc");
             TBinaryReader(in).GetString();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The helper from AddressSpaceLimit.h runs each read and expects it to raise EFilerError.
        vantor::test::ExpectRefusedWithinAddressSpace<EFilerError>(row.read);
    }
}

