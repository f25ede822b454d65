#pragma once
// The interface through which the processor reports edit gestures and
// parameter edits to whoever records them (the editor's user-preset manager,
// which keeps the A/B records and their undo copies from these reports).
// Message thread only.

class ParamEditIFace
{
public:
    virtual ~ParamEditIFace() = default;
    // Opens an edit (a gesture or a preset load).
    virtual void BeginEdit() = 0;
    // Parameter `index` now holds plainValue; with quiet false the recorder
    // also sets the parameter itself.
    virtual void SetParam(int index, float plainValue, bool quiet) = 0;
    virtual void EndEdit() = 0;
    virtual bool IsEditing() = 0;
};
