// The value expressions of the event-script language.
//
// Written forms: a quoted string ("#n" the n-th value of the running "call",
// "$name" a variable of the handler, anything else a text constant), an
// integer, a real, or "{ keyword values }" for a keyword evaluator ("itos",
// "add", "eq" and the owners' own). Reading a value stops, consuming nothing,
// at any other token, so value lists end at the enclosing block's '}'. Every
// evaluation is computed afresh in the current context. Main thread only.
#pragma once

#include "data/eDDAType.h"
#include "data/eDDAValue.h"

#include <memory>
#include <string>
#include <vector>

class eSDLReader;

namespace Script {

class eEvaluator
{
public:
    virtual ~eEvaluator() = default;
    virtual void Read(eSDLReader& reader) { (void)reader; }
    // The type it yields; void when only evaluation decides.
    virtual DDA::TypeDescriptor ResultType() const { return DDA::TypeOf<void>(); }
    virtual DDA::eValue Evaluate() const { return {}; }
};

using eEvaluators = std::vector<std::unique_ptr<eEvaluator>>;

// One evaluator in any written form, or null (nothing consumed).
std::unique_ptr<eEvaluator> ReadEvaluator(eSDLReader& reader);
// Values until one does not follow.
void ReadEvaluators(eSDLReader& reader, eEvaluators& values);

// The fallback without an evaluator, else the value through the type check.
std::string EvaluateToText(const eEvaluator* evaluator, const std::string& fallback);
bool EvaluateToBool(const eEvaluator* evaluator, bool fallback);
int EvaluateToInt(const eEvaluator* evaluator, int fallback);
// A real, an int taken as its value too (scripts write 50 for 50.0).
float EvaluateToFloat(const eEvaluator* evaluator, float fallback);

class eEvaluator_Arg : public eEvaluator
{
public:
    explicit eEvaluator_Arg(int number) : number(number) {}
    DDA::eValue Evaluate() const override;
    int number;
};

class eEvaluator_Var : public eEvaluator
{
public:
    explicit eEvaluator_Var(std::string name) : name(std::move(name)) {}
    DDA::eValue Evaluate() const override;
    std::string name;
};

class eEvaluator_Variant : public eEvaluator
{
public:
    explicit eEvaluator_Variant(const DDA::eValue& value) : value(value) {}
    DDA::TypeDescriptor ResultType() const override { return value.Type(); }
    DDA::eValue Evaluate() const override { return value; }
    DDA::eValue value;
};

class eItos : public eEvaluator
{
public:
    void Read(eSDLReader& reader) override;
    DDA::TypeDescriptor ResultType() const override { return DDA::TypeOf<std::string>(); }
    DDA::eValue Evaluate() const override;
    std::unique_ptr<eEvaluator> operand;
};

class eEq : public eEvaluator
{
public:
    DDA::eValue Evaluate() const override;
    eEvaluators operands;
};

class eAdd : public eEvaluator
{
public:
    DDA::eValue Evaluate() const override;
    eEvaluators operands;
};

void RegisterStandardEvaluators();

} // namespace Script
