' A script client of typeinspector, as the server's Java side uses it: late bound, by name.
Option Explicit

Const everyKind = "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e10"
Const recordLike = "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e11"

Class NoTypeInformation
    Public Value
End Class

Dim viewer
Set viewer = CreateObject("typeinspector.KorbaViewer")

' Wine's cscript has no StdOut: a text that ends its lines with CR LF is echoed without its last one.
Sub Put(text)
    If Right(text, 2) = vbCrLf Then
        WScript.Echo Left(text, Len(text) - 2)
    Else
        WScript.Echo text & " (no line end)"
    End If
End Sub

Sub Show(label, info)
    WScript.Echo "== " & label
    If IsEmpty(info) Then
        WScript.Echo "(empty)"
    Else
        WScript.Echo "clsid " & info.getCLSID() & ", progid [" & info.getProgId() & "]"
        Put info.asString()
    End If
End Sub

Show "by ProgID", viewer.getInfoGivenProgID("InspectorFixture.EveryKind")
Show "by CLSID", viewer.getInfoGivenCLSID(everyKind)
Show "by both", viewer.getInfoGivenProdIdAndCLSID("Any.Name", everyKind)
Show "dispinterface by CLSID", viewer.getInfoGivenCLSID(recordLike)
Show "Dictionary", viewer.getInfoGivenProgID("Scripting.Dictionary")
Show "FileSystemObject", viewer.getInfoGivenProgID("Scripting.FileSystemObject")
Show "live Dictionary", viewer.getInfoGivenIDispatch(CreateObject("Scripting.Dictionary"))

Show "unknown ProgID", viewer.getInfoGivenProgID("No.Such.Class")
Show "CLSID in braces", viewer.getInfoGivenCLSID("{6A1D0C10-3B5E-4C2A-9E61-0F1B2C3D4E10}")
Show "not a CLSID", viewer.getInfoGivenCLSID("not a class identifier")
Show "no type information", viewer.getInfoGivenProgID("InspectorFixture.NoTypeInfo")
Show "no IDispatch", viewer.getInfoGivenProgID("InspectorFixture.NoDispatch")
Show "no server", viewer.getInfoGivenProgID("InspectorFixture.Missing")
Show "Nothing", viewer.getInfoGivenIDispatch(Nothing)
Show "script object", viewer.getInfoGivenIDispatch(New NoTypeInformation)

WScript.Echo "== texts"
WScript.Echo "[" & viewer.getClsidAsStringGivenProgId("InspectorFixture.EveryKind") & "]"
WScript.Echo "[" & viewer.getClsidAsStringGivenProgId("No.Such.Class") & "]"
WScript.Echo "[" & viewer.getProgIdGivenClsid(everyKind) & "]"
WScript.Echo "[" & viewer.getProgIdGivenClsid(recordLike) & "]"
WScript.Echo "[" & viewer.getProgIdGivenClsid("not a class identifier") & "]"

' Scripts read no arrays of objects or integers (only arrays of VARIANTs): of those results
' they see the type.
WScript.Echo "== arrays"
Dim info
Set info = viewer.getInfoGivenCLSID(recordLike)
WScript.Echo "properties " & VarType(info.getProperties())
WScript.Echo "methods " & VarType(info.getMethods())
WScript.Echo "without properties " & VarType(viewer.getInfoGivenCLSID(everyKind).getProperties())
