// Loads compiled wrapper classes and checks what javac cannot: every BeanInfo builds its
// descriptors without printing a failure and the JavaBeans introspector reads it, and a GUID
// record turns its text form into fields and back. Usage: GeneratedCheck <classes folder>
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
        int beans = 0, guids = 0;
        for (String name : classes) {
            if (name.endsWith("BeanInfo")) {
                checkBeanInfo(name);
                beans++;
            } else if (name.equals("GUID") || name.endsWith(".GUID")) {
                checkGuid(name);
                guids++;
            }
        }
        System.out.println("checked " + beans + " BeanInfo and " + guids + " GUID classes");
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
