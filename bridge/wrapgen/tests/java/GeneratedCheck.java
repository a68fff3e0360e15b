// Loads compiled wrapper classes and checks what javac cannot: every BeanInfo builds its
// descriptors without printing a failure and the JavaBeans introspector reads it; a GUID
// record turns its text form into fields and back; every member-description entry names a
// method of its proxy with the listed parameter classes, and the entry at position i describes
// the method that calls slot (first slot + i). Usage: GeneratedCheck <classes folder>
import java.beans.BeanInfo;
import java.beans.EventSetDescriptor;
import java.beans.Introspector;
import java.beans.PropertyDescriptor;
import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;

public class GeneratedCheck {
    private static final List<String> failures = new ArrayList<>();

    private static void expect(boolean ok, String what) {
        if (!ok) failures.add(what);
    }

    public static void main(String[] args) throws Exception {
        Path root = Paths.get(args[0]);
        List<String> classes;
        try (Stream<Path> files = Files.walk(root)) {
            classes = files.map(p -> root.relativize(p).toString())
                           .filter(n -> n.endsWith(".class") && !n.contains("$"))
                           .map(n -> n.substring(0, n.length() - 6).replace('/', '.').replace('\\', '.'))
                           .sorted().collect(Collectors.toList());
        }
        int beans = 0, guids = 0, described = 0;
        for (String name : classes) {
            if (name.endsWith("Proxy")) Class.forName(name);  // registers the proxy's interface
        }
        for (com.orvik.braxonia.InterfaceDesc desc : com.orvik.braxonia.InterfaceDesc.registered.values()) {
            if (desc.members == null) continue;
            checkMemberDescs(desc);
            described++;
        }
        for (String name : classes) {
            if (name.endsWith("BeanInfo")) {
                checkBeanInfo(name);
                beans++;
            } else if (name.equals("GUID") || name.endsWith(".GUID")) {
                checkGuid(name);
                guids++;
            }
        }
        System.out.println("checked " + beans + " BeanInfo, " + guids + " GUID and " + described + " member-description files");
        for (String f : failures) System.out.println("FAIL " + f);
        System.exit(failures.isEmpty() ? 0 : 1);
    }

    private static void checkBeanInfo(String name) throws Exception {
        // The static initialiser prints a failure to standard output and leaves the arrays unset.
        PrintStream out = System.out;
        ByteArrayOutputStream printed = new ByteArrayOutputStream();
        System.setOut(new PrintStream(printed, true));
        BeanInfo info;
        try {
            info = (BeanInfo) Class.forName(name).getDeclaredConstructor().newInstance();
        } finally {
            System.setOut(out);
        }
        expect(printed.size() == 0, name + " printed: " + printed);
        expect(info.getMethodDescriptors() != null && info.getPropertyDescriptors() != null &&
               info.getEventSetDescriptors() != null, name + ": descriptors not built");
        if (info.getPropertyDescriptors() == null) return;
        for (PropertyDescriptor p : info.getPropertyDescriptors())
            expect(p.getReadMethod() != null || p.getWriteMethod() != null, name + ": property " + p.getName() + " has no method");

        Class<?> bean = Class.forName(name.substring(0, name.length() - "BeanInfo".length()));
        BeanInfo read = Introspector.getBeanInfo(bean);
        List<String> events = Arrays.stream(read.getEventSetDescriptors()).map(EventSetDescriptor::getName).collect(Collectors.toList());
        if (bean.getSimpleName().equals("Gauge")) {
            // One descriptor per property, named by its COM name, with getter and setter.
            PropertyDescriptor color = Arrays.stream(info.getPropertyDescriptors())
                                             .filter(p -> p.getName().equals("Color")).findFirst().orElse(null);
            expect(color != null && color.getReadMethod() != null && color.getWriteMethod() != null &&
                   color.getShortDescription().equals("The \"colour\" */ \\u0041"), "Gauge: property Color");
            // Only the default event interface is described.
            expect(events.equals(List.of("DGaugeEvents")), "Gauge: event sets " + events);
            EventSetDescriptor set = info.getEventSetDescriptors()[0];
            expect(set.getListenerMethodDescriptors().length == 2, "Gauge: event methods");
            expect(Arrays.stream(read.getMethodDescriptors()).anyMatch(m -> m.getName().equals("reset") &&
                   m.getParameterDescriptors() != null && m.getParameterDescriptors().length == 0), "Gauge: method reset");
            // move takes the clash prefix: the AWT component has a move of its own.
            expect(Arrays.stream(read.getMethodDescriptors()).anyMatch(m -> m.getName().equals("zz_move") &&
                   m.getParameterDescriptors() != null && m.getParameterDescriptors().length == 2 &&
                   m.getParameterDescriptors()[1].getName().equals("why")), "Gauge: method move");
        } else {
            expect(info.getEventSetDescriptors().length == 0, bean.getName() + ": event sets without default events");
        }
    }

    private static Class<?> signatureClass(String signature) throws ClassNotFoundException {
        switch (signature) {
            case "Z": return boolean.class;
            case "B": return byte.class;
            case "C": return char.class;
            case "S": return short.class;
            case "I": return int.class;
            case "J": return long.class;
            case "F": return float.class;
            case "D": return double.class;
            default: return Class.forName(signature);
        }
    }

    // A value a generated method accepts: zero, an event object, or null.
    private static Object argument(Class<?> type) throws Exception {
        if (type == boolean.class) return false;
        if (type == char.class) return '\0';
        if (type.isPrimitive()) {
            Object zero = java.lang.reflect.Array.get(java.lang.reflect.Array.newInstance(type, 1), 0);
            return zero;
        }
        if (java.util.EventObject.class.isAssignableFrom(type)) return type.getConstructor(Object.class).newInstance(new Object());
        return null;
    }

    private static void checkMemberDescs(com.orvik.braxonia.InterfaceDesc desc) throws Exception {
        String proxy = desc.proxyClass.getName();
        if (desc.members.length == 0) failures.add(proxy + ": empty member description");
        for (int i = 0; i < desc.members.length; i++) {
            com.orvik.braxonia.MemberDesc member = desc.members[i];
            if (member == null) continue;
            java.lang.reflect.Method method;
            try {
                Class<?>[] types = new Class<?>[member.paramClasses.length];
                for (int p = 0; p < types.length; p++) types[p] = signatureClass(member.paramClasses[p]);
                method = desc.proxyClass.getMethod(member.name, types);
            } catch (ReflectiveOperationException e) {
                failures.add(proxy + " slot " + (desc.firstSlot + i) + ": " + member.name + " " +
                             Arrays.toString(member.paramClasses) + ": " + e);
                continue;
            }
            // The stand-in records the name and slot the proxy calls through the table.
            com.orvik.braxonia.Dispatch object = (com.orvik.braxonia.Dispatch) desc.proxyClass.getConstructor().newInstance();
            Object[] args = new Object[method.getParameterCount()];
            for (int p = 0; p < args.length; p++) args[p] = argument(method.getParameterTypes()[p]);
            try {
                method.invoke(object, args);
            } catch (java.lang.reflect.InvocationTargetException e) {
                failures.add(proxy + "." + member.name + " threw " + e.getCause());
                continue;
            }
            String expected = member.name + "@" + (desc.firstSlot + i);
            expect(expected.equals(object.lastCall), proxy + ": entry " + i + " is " + expected + ", the call was " + object.lastCall);
        }
    }

    private static void checkGuid(String name) throws Exception {
        Class<?> guid = Class.forName(name);
        expect(guid.getConstructor().newInstance() != null, name + ": no-argument constructor");
        for (String text : new String[] {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "00000001-0002-0003-0405-060708090a0b",
                                         "ffffffff-ffff-ffff-ffff-ffffffffffff"}) {
            Object value = guid.getConstructor(String.class).newInstance(text);
            expect(value.toString().equals(text), name + ": " + text + " came back as " + value);
        }
    }
}
