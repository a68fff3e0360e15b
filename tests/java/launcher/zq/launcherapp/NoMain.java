package zq.launcherapp;

public class NoMain {
    public static void start(String[] args) {}
}
