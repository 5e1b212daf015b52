#pragma once
// Class information (name, base class, virtual construction, published properties and handlers)
// and the registry that finds a class by its name.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"

namespace vantor {

class TPropInfo;

// Errors of the form streaming.
class EFilerError : public Exception {
public:
    using Exception::Exception;
};

class EReadError : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// A class name that the registry does not know: "Class <name> not found".
class EClassNotFound : public EFilerError {
public:
    using EFilerError::EFilerError;
};

// A published handler: given the object that publishes it, yields a std::function of the
// handler's own signature (wrapped in std::any) that calls it on that object.
struct TMethodInfo {
    std::string name;
    std::function<std::any(TObject* self)> bind;
};

class TClassInfo {
public:
    using TFactory = std::function<TObject*(TComponent* owner)>;
    using TItemFactory = std::function<TCollectionItem*(TCollection* collection)>;

    TClassInfo(std::string name, const TClassInfo* parent);
    TClassInfo(TClassInfo&&) noexcept;
    ~TClassInfo();

    const std::string& Name() const { return name_; }
    const TClassInfo* Parent() const { return parent_; }
    bool InheritsFrom(const TClassInfo& other) const;

    // Virtual construction: components get their owner, other persistent objects none.
    bool CanCreate() const { return static_cast<bool>(factory_); }
    TObject* Create(TComponent* owner) const;
    bool CanCreateItem() const { return static_cast<bool>(item_factory_); }
    TCollectionItem* CreateItem(TCollection* collection) const;

    // Published properties of this class and its bases, base class first, each in declaration
    // order. A class may redeclare a base's property to give it its own default: the
    // redeclaration stands in the base's place. Look-up by name ignores ASCII case.
    std::vector<const TPropInfo*> Properties() const;
    const TPropInfo* FindProperty(std::string_view name) const;
    const TMethodInfo* FindMethod(std::string_view name) const;

    // Used while the class is defined.
    TPropInfo& AddProperty(std::unique_ptr<TPropInfo> prop);
    void AddMethod(TMethodInfo method);
    void SetFactory(TFactory factory) { factory_ = std::move(factory); }
    void SetItemFactory(TItemFactory factory) { item_factory_ = std::move(factory); }

private:
    std::string name_;
    const TClassInfo* parent_;
    TFactory factory_;
    TItemFactory item_factory_;
    std::vector<std::unique_ptr<TPropInfo>> properties_;
    std::vector<TMethodInfo> methods_;
};

// Registers a class under its name. Registering the same class again does nothing; another class
// under a name already taken raises EFilerError.
void RegisterClass(const TClassInfo& cls);
void UnRegisterClass(const TClassInfo& cls);
// Every registered class, ordered by name.
std::vector<const TClassInfo*> RegisteredClasses();
// The registered class of that name (ASCII case ignored), or null.
const TClassInfo* GetClass(std::string_view name);
// The same, raising EClassNotFound naming the class when there is none.
const TClassInfo& FindClass(std::string_view name);
// Creates a registered component class by name with its owner.
TComponent* CreateComponent(std::string_view className, TComponent* owner);

// Registers a class during static initialisation: `static TClassRegistration reg(TFoo::StaticClass());`
// in the unit's .cpp file. The engine library is linked whole, so these always run.
struct TClassRegistration {
    explicit TClassRegistration(const TClassInfo& cls) { RegisterClass(cls); }
};

} // namespace vantor
